//! A string per thread to format text in before it is written out or kept, so that formatting
//! neither allocates nor grows a string of its own on every span and event.
//!
//! Growing a string step by step reallocates it, and glibc's `realloc` takes the lock of the
//! arena its block belongs to. The small blocks a thread reuses mostly belong to the main arena
//! (the spawning thread allocated them), so many threads growing strings wait on that one lock.
//! Text that must be kept is formatted here and copied out with one allocation.

use std::cell::RefCell;

thread_local! {
    static BUFFER: RefCell<String> = const { RefCell::new(String::new()) };
}

/// Runs `f` with the calling thread's buffer, emptied; with a fresh one when that is in use (a
/// value whose formatting logs) or gone (the thread is ending).
pub(crate) fn with_buffer(f: impl FnOnce(&mut String)) {
    let mut f = Some(f);
    let _ = BUFFER.try_with(|cell| {
        if let Ok(mut buffer) = cell.try_borrow_mut() {
            buffer.clear();
            (f.take().expect("called once"))(&mut buffer);
        }
    });
    if let Some(f) = f {
        f(&mut String::new());
    }
}

/// What `write` writes, in a string of its own that fits it: formatted in the buffer and copied
/// with one allocation.
pub(crate) fn owned_text(write: impl FnOnce(&mut String)) -> String {
    let mut text = String::new();
    with_buffer(|buffer| {
        write(buffer);
        text = buffer.as_str().to_owned();
    });
    text
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_nested_use_gets_a_buffer_of_its_own() {
        let outer = owned_text(|out| {
            out.push_str("outer ");
            let inner = owned_text(|inner| inner.push_str("inner"));
            out.push_str(&inner);
        });
        assert_eq!(outer, "outer inner");
        with_buffer(|buffer| assert!(buffer.is_empty(), "the buffer is handed out empty: {buffer:?}"));
    }
}
