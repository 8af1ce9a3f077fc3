//! A tiny single-threaded executor for tests: [`block_on`], [`yield_now`] and [`join`].
//!
//! Enough to run `async` code in a test and to interleave two futures on one thread, nothing
//! more: `block_on` polls its future on the calling thread and parks the thread until a waker
//! fires.

use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll, Waker};
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::Wake;
use std::thread::{self, Thread};

struct ThreadWaker {
    thread: Thread,
    woken: AtomicBool,
}

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.wake_by_ref();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        self.woken.store(true, Ordering::Release);
        self.thread.unpark();
    }
}

/// Runs `future` to completion on the calling thread and gives its output.
///
/// ```
/// let n = wendle::testing::block_on(async {
///     wendle::testing::yield_now().await;
///     40 + 2
/// });
/// assert_eq!(n, 42);
/// ```
pub fn block_on<F: Future>(future: F) -> F::Output {
    let mut future = std::pin::pin!(future);
    let waker_state = Arc::new(ThreadWaker { thread: thread::current(), woken: AtomicBool::new(false) });
    let waker = Waker::from(waker_state.clone());
    let mut cx = Context::from_waker(&waker);
    loop {
        if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
            return output;
        }
        while !waker_state.woken.swap(false, Ordering::Acquire) {
            thread::park();
        }
    }
}

/// A future that is pending once, waking itself, and then ready: lets other futures polled by
/// the same executor run in between.
///
/// ```
/// wendle::testing::block_on(wendle::testing::yield_now());
/// ```
pub fn yield_now() -> YieldNow {
    YieldNow { yielded: false }
}

/// The future of [`yield_now`].
#[derive(Debug)]
#[must_use = "futures do nothing unless awaited"]
pub struct YieldNow {
    yielded: bool,
}

impl Future for YieldNow {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.yielded {
            Poll::Ready(())
        } else {
            self.yielded = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

/// Polls two futures in turn, `a` first, until both are done; gives both outputs.
///
/// ```
/// use std::cell::RefCell;
/// use wendle::testing::{block_on, join, yield_now};
///
/// let log = RefCell::new(Vec::new());
/// let step = |name: &'static str| {
///     let log = &log;
///     async move {
///         for i in 0..2 {
///             log.borrow_mut().push((name, i));
///             yield_now().await;
///         }
///         name
///     }
/// };
/// assert_eq!(block_on(join(step("a"), step("b"))), ("a", "b"));
/// assert_eq!(*log.borrow(), [("a", 0), ("b", 0), ("a", 1), ("b", 1)]);
/// ```
pub fn join<A: Future, B: Future>(a: A, b: B) -> Join<A, B> {
    Join { a: Slot::Running(Box::pin(a)), b: Slot::Running(Box::pin(b)) }
}

enum Slot<F: Future> {
    Running(Pin<Box<F>>),
    Done(Option<F::Output>),
}

impl<F: Future> Slot<F> {
    fn poll(&mut self, cx: &mut Context<'_>) -> bool {
        if let Slot::Running(f) = self {
            match f.as_mut().poll(cx) {
                Poll::Ready(out) => *self = Slot::Done(Some(out)),
                Poll::Pending => return false,
            }
        }
        true
    }

    fn take(&mut self) -> F::Output {
        match self {
            Slot::Done(out) => out.take().expect("output taken once"),
            Slot::Running(_) => unreachable!("taken before it finished"),
        }
    }
}

/// The future of [`join`].
#[must_use = "futures do nothing unless awaited"]
pub struct Join<A: Future, B: Future> {
    a: Slot<A>,
    b: Slot<B>,
}

// The futures sit in boxes and the outputs are never pinned, so moving a `Join` is fine.
impl<A: Future, B: Future> Unpin for Join<A, B> {}

impl<A: Future, B: Future> Future for Join<A, B> {
    type Output = (A::Output, B::Output);

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        let this = self.get_mut();
        let a_done = this.a.poll(cx);
        let b_done = this.b.poll(cx);
        if a_done && b_done {
            Poll::Ready((this.a.take(), this.b.take()))
        } else {
            Poll::Pending
        }
    }
}
