//! Many threads at once: 16 threads run trees of nested instrumented calls while `async` tasks,
//! spawned from those threads, hop between the workers of a small executor. With the collector
//! as the global subscriber, nothing may be lost, every span must close exactly once, and every
//! parent must be right. The work is fixed in size, and a watchdog turns a deadlock into a
//! failure instead of a hang. One test, since it installs the global subscriber.
#![deny(warnings)]

use std::collections::{HashMap, HashSet, VecDeque};
use std::future::Future;
use std::pin::Pin;
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use std::sync::{mpsc, Arc, Condvar, Mutex};
use std::task::{Context, Wake, Waker};
use std::time::Duration;
use wendle::collector::{Activity, Capture, Collector, OwnedValue, SpanRecord};
use wendle::testing::yield_now;
use wendle::{instrument, Id, Instrument, Level};

const THREADS: u32 = 16;
const TREES: u32 = 150;
/// Depths 0 to 3: 15 spans per tree.
const DEPTH: u32 = 3;
const TASKS_PER_THREAD: u32 = 8;
const STEPS: u32 = 4;
const WORKERS: usize = 6;

#[instrument(ret)]
fn node(thread: u32, path: u32, depth: u32) -> u32 {
    if depth == DEPTH {
        return 1;
    }
    node(thread, path * 2, depth + 1) + node(thread, path * 2 + 1, depth + 1)
}

#[instrument]
async fn task(thread: u32, n: u32) {
    for i in 0..STEPS {
        step(thread, n, i).await;
    }
}

#[instrument]
async fn step(thread: u32, n: u32, i: u32) {
    wendle::event!(Level::INFO, worker = worker_name());
    yield_now().await;
    wendle::event!(Level::INFO, worker = worker_name());
}

fn worker_name() -> String {
    std::thread::current().name().unwrap_or("?").to_owned()
}

/// A multi-threaded executor: one queue, `WORKERS` threads. A woken task goes to the back of
/// the queue and is polled by whichever worker takes it next.
#[derive(Default)]
struct Executor {
    queue: Mutex<VecDeque<Arc<Task>>>,
    ready: Condvar,
    unfinished: AtomicUsize,
}

struct Task {
    future: Mutex<Option<Pin<Box<dyn Future<Output = ()> + Send>>>>,
    queued: AtomicBool,
    executor: Arc<Executor>,
}

impl Wake for Task {
    fn wake(self: Arc<Self>) {
        if !self.queued.swap(true, Ordering::AcqRel) {
            self.executor.queue.lock().unwrap().push_back(self.clone());
            self.executor.ready.notify_one();
        }
    }
}

impl Executor {
    fn spawn(self: &Arc<Self>, future: impl Future<Output = ()> + Send + 'static) {
        self.unfinished.fetch_add(1, Ordering::AcqRel);
        let task = Arc::new(Task {
            future: Mutex::new(Some(Box::pin(future))),
            queued: AtomicBool::new(false),
            executor: self.clone(),
        });
        task.wake();
    }

    fn run_worker(&self) {
        while self.unfinished.load(Ordering::Acquire) > 0 {
            let task = {
                let queue = self.queue.lock().unwrap();
                let (mut queue, _) =
                    self.ready.wait_timeout_while(queue, Duration::from_millis(5), |q| q.is_empty()).unwrap();
                queue.pop_front()
            };
            let Some(task) = task else { continue };
            task.queued.store(false, Ordering::Release);
            let waker = Waker::from(task.clone());
            let mut slot = task.future.lock().unwrap();
            if let Some(future) = slot.as_mut() {
                if future.as_mut().poll(&mut Context::from_waker(&waker)).is_ready() {
                    *slot = None;
                    self.unfinished.fetch_sub(1, Ordering::AcqRel);
                }
            }
        }
    }
}

fn field(span: &SpanRecord, name: &str) -> u64 {
    match span.field(name) {
        Some(OwnedValue::U64(v)) => *v,
        other => panic!("span {} has {name} = {other:?}", span.name),
    }
}

fn run() {
    let executor = Arc::new(Executor::default());
    // Keeps the workers from leaving before every thread has spawned its tasks.
    executor.unfinished.fetch_add(1, Ordering::AcqRel);
    let workers: Vec<_> = (0..WORKERS)
        .map(|w| {
            let executor = executor.clone();
            std::thread::Builder::new().name(format!("worker-{w}")).spawn(move || executor.run_worker()).unwrap()
        })
        .collect();
    let threads: Vec<_> = (0..THREADS)
        .map(|t| {
            let executor = executor.clone();
            std::thread::spawn(move || {
                // An `async fn`'s span is made when it is first polled, on a worker; the
                // spawner span, entered around every poll there, becomes its parent.
                let spawner = wendle::span!(Level::INFO, "spawner", thread = t);
                for n in 0..TASKS_PER_THREAD {
                    executor.spawn(task(t, n).instrument(spawner.clone()));
                }
                drop(spawner);
                for tree in 0..TREES {
                    assert_eq!(node(t, tree, 0), 1 << DEPTH);
                }
            })
        })
        .collect();
    for t in threads {
        t.join().unwrap();
    }
    executor.unfinished.fetch_sub(1, Ordering::AcqRel);
    for w in workers {
        w.join().unwrap();
    }
}

fn check(cap: &Capture) {
    let by_id: HashMap<Id, &SpanRecord> = cap.spans().iter().map(|s| (s.id, s)).collect();
    let named = |name: &str| cap.spans().iter().filter(|s| s.name == name).count() as u32;
    let trees = THREADS * TREES;
    assert_eq!(named("node"), trees * ((1 << (DEPTH + 1)) - 1));
    assert_eq!(named("spawner"), THREADS);
    assert_eq!(named("task"), THREADS * TASKS_PER_THREAD);
    assert_eq!(named("step"), THREADS * TASKS_PER_THREAD * STEPS);
    assert_eq!(by_id.len(), cap.spans().len(), "span ids are unique");

    let mut closes: HashMap<Id, usize> = HashMap::new();
    for activity in cap.log() {
        if let Activity::Close(id) = activity {
            *closes.entry(*id).or_default() += 1;
        }
    }
    for span in cap.spans() {
        assert_eq!(closes.get(&span.id), Some(&1), "{} {:?} closed once", span.name, span.id);
        assert_eq!(span.enters, span.exits, "{} {:?} left as often as entered", span.name, span.id);
        let parent = span.parent.map(|p| by_id[&p]);
        match span.name {
            "node" if field(span, "depth") == 0 => assert!(parent.is_none(), "a tree's root has no parent"),
            "node" => {
                let parent = parent.expect("an inner node has a parent");
                assert_eq!(parent.name, "node");
                assert_eq!(field(parent, "thread"), field(span, "thread"));
                assert_eq!(field(parent, "depth") + 1, field(span, "depth"));
                assert_eq!(field(parent, "path"), field(span, "path") / 2);
            }
            "task" => {
                let parent = parent.expect("a task's parent is the span it was spawned with");
                assert_eq!(parent.name, "spawner");
                assert_eq!(field(parent, "thread"), field(span, "thread"));
            }
            "step" => {
                let parent = parent.expect("a step's parent is its task");
                assert_eq!(parent.name, "task");
                assert_eq!((field(parent, "thread"), field(parent, "n")), (field(span, "thread"), field(span, "n")));
            }
            _ => assert!(parent.is_none()),
        }
    }

    // One return event per node, two events per step, each in its own span.
    let mut per_span: HashMap<Id, usize> = HashMap::new();
    let mut workers_of_task: HashMap<Id, HashSet<String>> = HashMap::new();
    for event in cap.events() {
        let span = by_id[&event.span.expect("every event is inside a span")];
        *per_span.entry(span.id).or_default() += 1;
        if span.name == "step" {
            let worker = event.field("worker").unwrap().to_string();
            assert!(worker.starts_with("worker-"), "steps run on the executor, not on {worker}");
            workers_of_task.entry(span.parent.unwrap()).or_default().insert(worker);
        }
    }
    for span in cap.spans() {
        let expected = match span.name {
            "node" => 1,
            "step" => 2,
            _ => 0,
        };
        assert_eq!(per_span.get(&span.id).copied().unwrap_or(0), expected, "events of {} {:?}", span.name, span.id);
    }
    assert!(
        workers_of_task.values().any(|workers| workers.len() > 1),
        "no task was polled on more than one worker, so none moved between threads"
    );
}

#[test]
fn many_threads_and_moving_tasks_lose_nothing() {
    let collector = Collector::new();
    wendle::subscriber::set_global(collector.clone()).unwrap();
    let (done, finished) = mpsc::channel();
    std::thread::spawn(move || {
        run();
        let _ = done.send(());
    });
    // Far beyond what the run takes (well under a second); only a deadlock reaches it.
    finished.recv_timeout(Duration::from_secs(120)).expect("the threads did not finish: deadlock");
    check(&collector.snapshot());
}
