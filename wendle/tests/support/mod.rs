//! What the tests of the JSON outputs share: an in-memory writer, temporary files, and the
//! Python checker (`tests/json_check.py`) that reads the output with a real JSON parser.

use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::{Arc, Mutex};

/// A writer whose bytes stay readable through any clone.
#[derive(Clone, Default)]
pub struct Buffer(Arc<Mutex<Vec<u8>>>);

impl Buffer {
    pub fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).expect("the output is UTF-8")
    }
}

impl Write for Buffer {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        self.0.lock().unwrap().extend_from_slice(bytes);
        Ok(bytes.len())
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

/// A path in the temporary directory, unique to this process and `name`.
pub fn temp_path(name: &str) -> PathBuf {
    std::env::temp_dir().join(format!("wendle-{}-{name}", std::process::id()))
}

/// Writes `text` to a temporary file named after `name`.
pub fn temp_file(name: &str, text: &str) -> PathBuf {
    let path = temp_path(name);
    std::fs::write(&path, text).unwrap();
    path
}

/// Runs the checker in `mode` on `files`; gives its output, or fails the test with its message.
pub fn check(mode: &str, files: &[&Path]) -> String {
    let script = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/json_check.py");
    let out = Command::new("python3")
        .arg(script)
        .arg(mode)
        .args(files)
        .output()
        .expect("python3 runs (the JSON outputs are checked with Python's parser)");
    let stdout = String::from_utf8_lossy(&out.stdout).trim().to_owned();
    assert!(out.status.success(), "json_check.py {mode} failed:\n{}", String::from_utf8_lossy(&out.stderr));
    for file in files {
        let _ = std::fs::remove_file(file);
    }
    stdout
}
