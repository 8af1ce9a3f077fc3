// Printing of patterns.
#include "syntax/print.h"

namespace wendle::syntax {

namespace {

// Prints each pattern kind's own attributes first, except for groups and verbatim tokens, which
// print none; an overload added without that call would silently drop them. Parts written with `*`
// are required and must be set in a pattern built by hand, while parts passed to `print` as
// handles or pointers may be unset.
struct PatPrinter {
  TokenStreamBuilder& out;

  void operator()(const PatIdent& n) {
    print(n.attrs, out);
    print(n.ref_kw, out);
    print(n.mut_kw, out);
    out.push(*n.ident);
    // Both are unset for a plain binding `x`; `x @ 1` has the two.
    print(n.at, out);
    print(n.subpat, out);
  }
  void operator()(const PatReference& n) {
    print(n.attrs, out);
    out.push(*n.amp);
    print(n.mut_kw, out);
    print(*n.pat, out);
  }
  void operator()(const PatStruct& n) {
    print(n.attrs, out);
    print(n.qself, n.path, out);
    print_group(n.brace, out, [&](TokenStreamBuilder& b) {
      for (size_t i = 0; i < n.fields.items.size(); ++i) {
        const FieldPat& f = n.fields.items[i];
        print(f.attrs, b);
        // A shorthand field prints as its binding pattern alone.
        if (f.colon) {
          // `S { x: 0 }` gives `x`, `:` and then `0`. `S { ref x }` has no colon, and pushing the
          // member there as well would give `x ref x`.
          b.push(*f.member);
          b.push(*f.colon);
        }
        print(f.pat, b);
        print(n.fields.sep(i), b);
      }
      // The `..` comes after the last field and its comma, and can have attributes of its own.
      if (n.rest) {
        print(n.rest->attrs, b);
        print(n.rest->dots, b);
      }
    });
  }
  void operator()(const PatTuple& n) {
    print(n.attrs, out);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const PatTupleStruct& n) {
    print(n.attrs, out);
    print(n.qself, n.path, out);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const PatParen& n) {
    print(n.attrs, out);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(*n.pat, b); });
  }
  void operator()(const PatGroup& n) {
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print(*n.pat, b); });
  }
  void operator()(const PatSlice& n) {
    print(n.attrs, out);
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const PatWild& n) {
    print(n.attrs, out);
    out.push(*n.underscore);
  }
  void operator()(const PatRest& n) {
    print(n.attrs, out);
    print(n.dots, out);
  }
  void operator()(const PatOr& n) {
    print(n.attrs, out);
    // The separators in `cases` each follow an item, so the optional first bar of `| A | B` needs
    // a place of its own.
    print(n.leading_vert, out);
    print(n.cases, out);
  }
  void operator()(const PatLit& n) {
    print(n.attrs, out);
    print(*n.expr, out);
  }
  void operator()(const PatRange& n) {
    print(n.attrs, out);
    // An open range such as `1..` or `..=5` leaves one end unset, which prints nothing.
    print(n.start, out);
    print(n.limits, out);
    print(n.end, out);
  }
  void operator()(const PatPath& n) {
    print(n.attrs, out);
    print(n.qself, n.path, out);
  }
  void operator()(const PatConst& n) {
    print(n.attrs, out);
    out.push(*n.const_kw);
    print(*n.block, out);
  }
  void operator()(const PatMacro& n) {
    print(n.attrs, out);
    print(n.mac, out);
  }
  void operator()(const PatBox& n) {
    print(n.attrs, out);
    out.push(*n.box_kw);
    print(*n.pat, out);
  }
  // Closure printing writes only a parameter's attributes and pattern, so the type in `|x: u32|`
  // comes from here.
  void operator()(const PatType& n) {
    print(n.attrs, out);
    print(*n.pat, out);
    out.push(*n.colon);
    print(*n.ty, out);
  }
  void operator()(const PatVerbatim& n) { print(n.tokens, out); }
};

}  // namespace

// Adds no attributes itself; the overload chosen by `visit` does that.
void print(const Pat& n, TokenStreamBuilder& out) { visit(n, PatPrinter{out}); }

}  // namespace wendle::syntax
