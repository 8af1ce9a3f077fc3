//! The program in `src/main.rs` runs with `env_logger` and no wendle subscriber: its spans
//! (entered and left) and events are `env_logger` lines, as `RUST_LOG` filters them.

use std::process::Command;

fn run(rust_log: &str) -> (String, String) {
    let out = Command::new(env!("CARGO_BIN_EXE_wendle_log_facade")).env("RUST_LOG", rust_log).output().unwrap();
    assert!(out.status.success());
    (String::from_utf8(out.stdout).unwrap(), String::from_utf8(out.stderr).unwrap())
}

#[test]
fn instrumented_functions_reach_env_logger_filtered_by_rust_log() {
    let module = "wendle_log_facade";
    let cases: &[(&str, &[&str])] = &[
        (
            "debug",
            &[
                "[INFO  wendle_log_facade] starting",
                "[INFO  wendle_log_facade] -> fulfil order=7",
                "[DEBUG wendle_log_facade] -> ship order=7",
                "[WARN  wendle_log_facade] slow carrier order=7",
                "[DEBUG wendle_log_facade] return=14",
                "[DEBUG wendle_log_facade] <- ship",
                "[INFO  wendle_log_facade] return=15",
                "[INFO  wendle_log_facade] <- fulfil",
            ],
        ),
        (
            "info",
            &[
                "[INFO  wendle_log_facade] starting",
                "[INFO  wendle_log_facade] -> fulfil order=7",
                "[WARN  wendle_log_facade] slow carrier order=7",
                "[INFO  wendle_log_facade] return=15",
                "[INFO  wendle_log_facade] <- fulfil",
            ],
        ),
        ("warn", &["[WARN  wendle_log_facade] slow carrier order=7"]),
        ("off", &[]),
    ];
    for &(rust_log, want) in cases {
        let (stdout, stderr) = run(&rust_log.replace("{m}", module));
        assert_eq!(stdout, "15\n");
        assert_eq!(stderr.lines().collect::<Vec<_>>(), want, "RUST_LOG={rust_log}");
    }
}
