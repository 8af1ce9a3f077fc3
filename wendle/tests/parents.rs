//! Parents (explicit, contextual, none) and follows-from links in every form a `parent = ...`
//! or `follows_from = ...` argument can take.
#![deny(warnings)]

use wendle::collector::{self, Capture};
use wendle::subscriber;
use wendle::{event, span, Id, Level, Span};

fn parent_name(cap: &Capture, name: &str) -> Option<&'static str> {
    cap.parent_of(cap.span(name)).map(|p| p.name)
}

#[test]
fn explicit_parent_forms() {
    let cap = collector::capture(|| {
        let p = span!(target: "t", Level::INFO, "p");
        let current = span!(target: "t", Level::INFO, "current");
        let _entered = current.enter();
        let id: Id = p.id().unwrap();
        let maybe: Option<Id> = p.id();
        let disabled = Span::none();

        let _ = span!(target: "t", parent: &p, Level::INFO, "by_ref");
        let _ = span!(target: "t", parent: p, Level::INFO, "by_value", x = %"uses the sigil arm");
        let _ = span!(target: "t", parent: id, Level::INFO, "by_id");
        let _ = span!(target: "t", parent: maybe, Level::INFO, "by_option_id");
        let _ = span!(target: "t", parent: p.id(), Level::INFO, "by_method");
        let _ = span!(target: "t", parent: Some(&p), Level::INFO, "by_option_span");
        let _ = span!(target: "t", parent: None, Level::INFO, "none");
        let _ = span!(target: "t", parent: None, Level::INFO, "none_with_sigils", x = ?1);
        let _ = span!(target: "t", parent: None::<&Span>, Level::INFO, "typed_none");
        let _ = span!(target: "t", parent: &disabled, Level::INFO, "disabled_parent");
        let _ = span!(target: "t", Level::INFO, "contextual");
        let _ = span!(parent: &p, Level::INFO, "no_target");
        // `p` was not moved by `parent: p`.
        drop(p);
    });
    for name in ["by_ref", "by_value", "by_id", "by_option_id", "by_method", "by_option_span", "no_target"] {
        assert_eq!(parent_name(&cap, name), Some("p"), "{name}");
    }
    for name in ["none", "none_with_sigils", "typed_none", "disabled_parent"] {
        assert!(cap.span(name).is_root(), "{name}");
    }
    assert_eq!(parent_name(&cap, "contextual"), Some("current"));
    assert_eq!(cap.span("no_target").target, "parents");
}

#[test]
fn contextual_parent_is_the_innermost_entered_span() {
    let cap = collector::capture(|| {
        let a = span!(target: "t", Level::INFO, "a");
        let _ga = a.enter();
        let b = span!(target: "t", Level::INFO, "b");
        b.in_scope(|| {
            let _ = span!(target: "t", Level::INFO, "in_b");
        });
        let _ = span!(target: "t", Level::INFO, "in_a");
    });
    assert!(cap.span("a").is_root());
    assert_eq!(parent_name(&cap, "b"), Some("a"));
    assert_eq!(parent_name(&cap, "in_b"), Some("b"));
    assert_eq!(parent_name(&cap, "in_a"), Some("a"));
    assert_eq!(cap.children_of(cap.span("a")).iter().map(|s| s.name).collect::<Vec<_>>(), ["b", "in_a"]);
}

#[test]
fn event_parents() {
    let cap = collector::capture(|| {
        let a = span!(target: "t", Level::INFO, "a");
        let b = span!(target: "t", Level::INFO, "b");
        let _g = a.enter();
        event!(target: "t", Level::INFO, k = 1u8);
        event!(target: "t", parent: &b, Level::INFO, k = 2u8);
        event!(target: "t", parent: None, Level::INFO, k = 3u8);
        event!(target: "t", parent: b.id(), Level::INFO, k = ?4);
        event!(target: "t", parent: None, Level::INFO);
        event!(parent: &b, Level::INFO, k = 5u8);
    });
    let (a, b) = (cap.span("a").id, cap.span("b").id);
    let spans: Vec<_> = cap.events().iter().map(|e| e.span).collect();
    assert_eq!(spans, [Some(a), Some(b), None, Some(b), None, Some(b)]);
}

#[test]
fn follows_from_forms() {
    let cap = collector::capture(|| {
        let a = span!(target: "t", Level::INFO, "a");
        let b = span!(target: "t", Level::INFO, "b");
        let off = Span::none();
        let spans = vec![a.clone(), b.clone()];
        let ids = [a.id().unwrap(), b.id().unwrap()];
        let cases: Vec<(&str, Span)> = vec![
            ("array_of_spans", span!(target: "t", Level::INFO, "array_of_spans")),
            ("array_of_refs", span!(target: "t", Level::INFO, "array_of_refs")),
            ("vec_of_option_ids", span!(target: "t", Level::INFO, "vec_of_option_ids")),
            ("ref_vec", span!(target: "t", Level::INFO, "ref_vec")),
            ("iter", span!(target: "t", Level::INFO, "iter")),
            ("ids", span!(target: "t", Level::INFO, "ids")),
            ("option_span", span!(target: "t", Level::INFO, "option_span")),
            ("option_id", span!(target: "t", Level::INFO, "option_id")),
            ("slice_of_options", span!(target: "t", Level::INFO, "slice_of_options")),
            ("disabled_and_none", span!(target: "t", Level::INFO, "disabled_and_none")),
        ];
        for (name, __wendle_attr_span) in &cases {
            // The statement an instrumented function writes for `follows_from = «expr»`.
            #[allow(clippy::useless_vec)]
            match *name {
                "array_of_spans" => {
                    for cause in ::wendle::__causes([a.clone(), b.clone()]) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "array_of_refs" => {
                    for cause in ::wendle::__causes([&a, &b]) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "vec_of_option_ids" => {
                    for cause in ::wendle::__causes(vec![a.id(), b.id()]) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "ref_vec" => {
                    for cause in ::wendle::__causes(&spans) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "iter" => {
                    for cause in ::wendle::__causes(spans.iter()) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "ids" => {
                    for cause in ::wendle::__causes(ids) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "option_span" => {
                    for cause in ::wendle::__causes(Some(&a)) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "option_id" => {
                    for cause in ::wendle::__causes(a.id()) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                "slice_of_options" => {
                    for cause in ::wendle::__causes(&[Some(&a), None, Some(&b)][..]) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
                _ => {
                    for cause in ::wendle::__causes([&off, &Span::none()]) {
                        __wendle_attr_span.follows_from(cause);
                    }
                }
            }
        }
    });
    let (a, b) = (cap.span("a").id, cap.span("b").id);
    let both = ["array_of_spans", "array_of_refs", "vec_of_option_ids", "ref_vec", "iter", "ids", "slice_of_options"];
    for name in both {
        assert_eq!(cap.span(name).follows_from, [a, b], "{name}");
    }
    for name in ["option_span", "option_id"] {
        assert_eq!(cap.span(name).follows_from, [a], "{name}");
    }
    assert!(cap.span("disabled_and_none").follows_from.is_empty());
}

#[test]
fn spans_of_another_subscriber_are_not_parents() {
    let outer = collector::Collector::new();
    let inner = collector::Collector::new();
    subscriber::with_default(outer.clone(), || {
        let o = span!(target: "t", Level::INFO, "outer_span");
        let _g = o.enter();
        subscriber::with_default(inner.clone(), || {
            let _ = span!(target: "t", Level::INFO, "inner_span");
            event!(target: "t", Level::INFO, k = 1u8);
        });
        let _ = span!(target: "t", Level::INFO, "after");
    });
    let (outer, inner) = (outer.snapshot(), inner.snapshot());
    assert!(inner.span("inner_span").is_root());
    assert_eq!(inner.events()[0].span, None);
    assert_eq!(parent_name(&outer, "after"), Some("outer_span"));
    assert!(outer.find_span("inner_span").is_none());
}
