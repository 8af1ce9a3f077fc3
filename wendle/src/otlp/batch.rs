//! The exporter's queue and its one background thread.
//!
//! Closed spans wait in a bounded queue; a span that finds it full is dropped and counted, so
//! the instrumented thread never waits for the network. The worker takes the queue whole when
//! it holds a batch's worth or when the scheduled delay has passed (or a flush asks), and posts
//! it in requests of at most `max_batch_size` spans, retrying with backoff on connection
//! failures and 429/502/503/504 (honouring `Retry-After`), each attempt bounded by the request
//! timeout. The queue's lock is held only to push or swap the vector, never while encoding
//! or sending.

use super::http::{Client, Endpoint, Outcome};
use super::proto::Writer;
use super::Pending;
use crate::output::Sink;
use std::sync::atomic::{AtomicU64, AtomicUsize, Ordering};
use std::sync::{Arc, Condvar, Mutex, MutexGuard, PoisonError};
use std::time::{Duration, Instant};

/// What the worker needs to send.
pub(crate) struct Settings {
    pub(crate) endpoint: Endpoint,
    /// The endpoint as written, for reports.
    pub(crate) url: String,
    pub(crate) headers: Vec<(String, String)>,
    pub(crate) timeout: Duration,
    pub(crate) max_queue_size: usize,
    pub(crate) max_batch_size: usize,
    pub(crate) scheduled_delay: Duration,
    pub(crate) max_attempts: u32,
    pub(crate) initial_backoff: Duration,
    pub(crate) max_backoff: Duration,
    /// The encoded `Resource` message.
    pub(crate) resource: Vec<u8>,
}

#[derive(Default)]
struct State {
    items: Vec<Pending>,
    flush_asked: u64,
    flush_done: u64,
    /// Stop taking spans; export what is queued before this instant, then end.
    shutdown: Option<Instant>,
    finished: bool,
    last_error: Option<String>,
}

pub(crate) struct Queue {
    state: Mutex<State>,
    /// Wakes the worker.
    work: Condvar,
    /// Wakes those waiting for a flush or the end.
    done: Condvar,
    /// The number of queued spans, read without the lock to refuse spans early.
    len: AtomicUsize,
    dropped: AtomicU64,
    exported: AtomicU64,
    settings: Settings,
    /// Where a line goes for each request whose spans were dropped.
    report: Mutex<Sink>,
}

fn lock<T>(m: &Mutex<T>) -> MutexGuard<'_, T> {
    m.lock().unwrap_or_else(PoisonError::into_inner)
}

impl Queue {
    /// Starts the worker thread. When the thread cannot be started, every span is dropped and
    /// counted.
    pub(crate) fn start(settings: Settings) -> Arc<Queue> {
        let queue = Arc::new(Queue {
            state: Mutex::new(State::default()),
            work: Condvar::new(),
            done: Condvar::new(),
            len: AtomicUsize::new(0),
            dropped: AtomicU64::new(0),
            exported: AtomicU64::new(0),
            settings,
            report: Mutex::new(Sink::stderr()),
        });
        let worker = queue.clone();
        let started = std::thread::Builder::new().name("wendle-otlp".into()).spawn(move || worker.run());
        if let Err(e) = started {
            let mut state = lock(&queue.state);
            state.shutdown = Some(Instant::now());
            state.finished = true;
            state.last_error = Some(format!("the exporter's thread did not start: {e}"));
        }
        queue
    }

    /// Whether a span now would find room (read without the lock; a span that passes may still
    /// be dropped at its close).
    #[inline]
    pub(crate) fn has_room(&self) -> bool {
        self.len.load(Ordering::Relaxed) < self.settings.max_queue_size
    }

    pub(crate) fn count_dropped(&self, n: u64) {
        self.dropped.fetch_add(n, Ordering::Relaxed);
    }

    /// Queues a closed span, or drops and counts it when the queue is full or shut down.
    pub(crate) fn push(&self, span: Pending) {
        let mut state = lock(&self.state);
        if state.shutdown.is_some() || state.items.len() >= self.settings.max_queue_size {
            drop(state);
            self.count_dropped(1);
            return;
        }
        state.items.push(span);
        let len = state.items.len();
        self.len.store(len, Ordering::Relaxed);
        drop(state);
        if len == self.settings.max_batch_size {
            self.work.notify_one();
        }
    }

    pub(crate) fn dropped(&self) -> u64 {
        self.dropped.load(Ordering::Relaxed)
    }

    pub(crate) fn exported(&self) -> u64 {
        self.exported.load(Ordering::Relaxed)
    }

    pub(crate) fn last_error(&self) -> Option<String> {
        lock(&self.state).last_error.clone()
    }

    /// Asks the worker to send everything queued now and waits until it has, at most `timeout`.
    pub(crate) fn flush(&self, timeout: Duration) -> bool {
        let until = Instant::now() + timeout;
        let mut state = lock(&self.state);
        if state.finished {
            return state.items.is_empty();
        }
        state.flush_asked += 1;
        let ticket = state.flush_asked;
        self.work.notify_one();
        while state.flush_done < ticket && !state.finished {
            let left = until.saturating_duration_since(Instant::now());
            if left.is_zero() {
                return false;
            }
            state = self.done.wait_timeout(state, left).unwrap_or_else(PoisonError::into_inner).0;
        }
        true
    }

    /// Stops taking spans, lets the worker send what is queued within `timeout`, and waits for
    /// it to end, at most `timeout`. Whether it ended with everything sent.
    pub(crate) fn shutdown(&self, timeout: Duration) -> bool {
        let until = Instant::now() + timeout;
        let mut state = lock(&self.state);
        if state.shutdown.is_none() {
            state.shutdown = Some(until);
        }
        self.work.notify_one();
        while !state.finished {
            let left = until.saturating_duration_since(Instant::now());
            if left.is_zero() {
                return false;
            }
            state = self.done.wait_timeout(state, left).unwrap_or_else(PoisonError::into_inner).0;
        }
        state.items.is_empty()
    }

    fn run(&self) {
        let settings = &self.settings;
        let mut client = Client::new(settings.endpoint.clone(), &settings.headers);
        let mut taken: Vec<Pending> = Vec::new();
        let mut body = Vec::new();
        let mut next_send = Instant::now() + settings.scheduled_delay;
        loop {
            let (flush_ticket, stop_at) = {
                let mut state = lock(&self.state);
                loop {
                    let due = Instant::now() >= next_send;
                    if state.shutdown.is_some()
                        || state.flush_asked > state.flush_done
                        || state.items.len() >= settings.max_batch_size
                        || (due && !state.items.is_empty())
                    {
                        break;
                    }
                    if due {
                        next_send = Instant::now() + settings.scheduled_delay;
                    }
                    let wait = next_send.saturating_duration_since(Instant::now());
                    state = self.work.wait_timeout(state, wait).unwrap_or_else(PoisonError::into_inner).0;
                }
                std::mem::swap(&mut taken, &mut state.items);
                self.len.store(0, Ordering::Relaxed);
                (state.flush_asked, state.shutdown)
            };
            next_send = Instant::now() + settings.scheduled_delay;
            for batch in taken.chunks(settings.max_batch_size) {
                encode_request(&mut body, &settings.resource, batch);
                self.send(&mut client, &body, batch.len() as u64, stop_at);
            }
            taken.clear();
            let mut state = lock(&self.state);
            state.flush_done = state.flush_done.max(flush_ticket);
            if stop_at.is_some() && state.items.is_empty() {
                state.finished = true;
                self.done.notify_all();
                return;
            }
            self.done.notify_all();
        }
    }

    /// Posts one request, with retries; counts its spans as exported or dropped.
    fn send(&self, client: &mut Client, body: &[u8], spans: u64, stop_at: Option<Instant>) {
        let settings = &self.settings;
        let mut backoff = settings.initial_backoff;
        let mut attempt = 1;
        loop {
            let stop_at = stop_at.or_else(|| lock(&self.state).shutdown);
            let mut deadline = Instant::now() + settings.timeout;
            if let Some(stop) = stop_at {
                deadline = deadline.min(stop);
            }
            match client.post(body, deadline) {
                Outcome::Sent => {
                    self.exported.fetch_add(spans, Ordering::Relaxed);
                    return;
                }
                Outcome::Failed(why) => {
                    self.give_up(spans, why);
                    return;
                }
                Outcome::Retry(after, why) => {
                    let wait = after.map_or_else(|| jitter(backoff), |a| a.min(Duration::from_secs(60)));
                    backoff = (backoff * 2).min(settings.max_backoff);
                    let resume = Instant::now() + wait;
                    if attempt >= settings.max_attempts || stop_at.is_some_and(|stop| resume >= stop) {
                        self.give_up(spans, why);
                        return;
                    }
                    self.pause_until(resume);
                }
            }
            attempt += 1;
        }
    }

    /// Waits before a retry; a shutdown that asks for an earlier end cuts the wait short.
    fn pause_until(&self, resume: Instant) {
        let mut state = lock(&self.state);
        loop {
            let now = Instant::now();
            if now >= resume || state.shutdown.is_some_and(|stop| stop <= resume) {
                return;
            }
            state = self.work.wait_timeout(state, resume - now).unwrap_or_else(PoisonError::into_inner).0;
        }
    }

    fn give_up(&self, spans: u64, why: String) {
        self.count_dropped(spans);
        let line = format!("wendle: otlp: {spans} spans dropped, {} did not take them: {why}\n", self.settings.url);
        let sink = lock(&self.report).clone();
        sink.write_line(line.as_bytes());
        lock(&self.state).last_error = Some(why);
    }

    pub(crate) fn set_report(&self, sink: Sink) {
        *lock(&self.report) = sink;
    }

    pub(crate) fn timeout(&self) -> Duration {
        self.settings.timeout
    }
}

/// Between half and all of `d`, so that many exporters retrying do not arrive together.
fn jitter(d: Duration) -> Duration {
    let nanos = std::time::SystemTime::now().duration_since(std::time::UNIX_EPOCH).map_or(0, |t| t.subsec_nanos());
    d / 2 + d.mul_f64(f64::from(nanos % 1000) / 2000.0)
}

/// Writes the `ExportTraceServiceRequest` of `spans` into `body`: one `ResourceSpans`, one
/// `ScopeSpans` for each target (the scope's name), the spans of each target in their order.
pub(crate) fn encode_request(body: &mut Vec<u8>, resource: &[u8], spans: &[Pending]) {
    body.clear();
    let mut order: Vec<usize> = (0..spans.len()).collect();
    order.sort_by_key(|&i| spans[i].target);
    let mut w = Writer(body);
    w.nested(1, |w| {
        w.bytes(1, resource);
        for group in order.chunk_by(|&a, &b| spans[a].target == spans[b].target) {
            w.nested(2, |w| {
                w.nested(1, |w| w.string(1, spans[group[0]].target));
                for &i in group {
                    w.nested(2, |w| spans[i].encode(w));
                }
            });
        }
    });
}
