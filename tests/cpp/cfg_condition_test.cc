// The attributes that decide whether a parameter exists: `cfg`s as written, `cfg_attr`s cut
// down to the `cfg`s they may give, everything else left out.
#include <gtest/gtest.h>

#include <string>

#include "expand/param_fields.h"
#include "expr_test_util.h"
#include "parse_test_util.h"

namespace wendle::expand {
namespace {

using namespace syntax;

// The condition of the outer attributes in `text` (`$[...]` an invisible group), compacted.
std::string condition(std::string_view text) {
  SourceMap map;
  TokenStream input = syntax::testing::with_invisible_groups(syntax::testing::lex_text(text, map));
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto attrs = parse_outer_attrs(c);
  if (!attrs.ok()) return "error: " + attrs.error().message();
  return syntax::testing::compact(cfg_condition(*attrs));
}

std::string nested_cfg_attrs(int depth) {
  std::string s = "#[";
  for (int i = 0; i < depth; ++i) s += "cfg_attr(p, ";
  s += "cfg(x)";
  for (int i = 0; i < depth; ++i) s += ")";
  return s + "]";
}

TEST(CfgCondition, KeepsWhatDecidesExistence) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"#[cfg(unix)]", "#[cfg(unix)]"},
      {"#[cfg(all(unix, not(test)))]", "#[cfg(all(unix,not(test)))]"},
      {"#[allow(unused)] #[doc = \"x\"] #[rustfmt::skip]", ""},
      {"#[cfg(a)] #[allow(x)] #[cfg_attr(p, cfg(b))]", "#[cfg(a)]#[cfg_attr(p,cfg(b))]"},
      // A cfg_attr keeps its predicate and the cfgs in its list, and goes when it gives none.
      {"#[cfg_attr(test, allow(unused))]", ""},
      {"#[cfg_attr(feature = \"x\", cfg(test), allow(unused))]", "#[cfg_attr(feature=\"x\",cfg(test))]"},
      {"#[cfg_attr(p, cfg(a), cfg(b),)]", "#[cfg_attr(p,cfg(a),cfg(b))]"},
      {"#[cfg_attr(p, cfg_attr(q, cfg(r), allow(x)), inline)]", "#[cfg_attr(p,cfg_attr(q,cfg(r)))]"},
      {"#[cfg_attr(p, cfg_attr(q, allow(x)))]", ""},
      {"#[cfg_attr(p)]", ""},
      // From a declarative macro's `meta` fragments.
      {"#[$[cfg(a)]]", "#[cfg(a)]"},
      {"#[cfg_attr(p, $[cfg(a)], $[allow(x)])]", "#[cfg_attr(p,cfg(a))]"},
      // Lists that do not read stand as written (rustc reports them at the parameter), and so
      // does nesting too deep to cut down.
      {"#[cfg_attr()]", "#[cfg_attr()]"},
      {"#[cfg_attr(, cfg(a))]", "#[cfg_attr(,cfg(a))]"},
      {"#[cfg_attr(p, cfg_attr())]", "#[cfg_attr(p,cfg_attr())]"},
      {nested_cfg_attrs(3), "#[cfg_attr(p,cfg_attr(p,cfg_attr(p,cfg(x))))]"},
      {nested_cfg_attrs(200), syntax::testing::compact([&] {
         SourceMap map;
         return syntax::testing::lex_text(nested_cfg_attrs(200), map);
       }())},
  };
  for (const Case& c : cases) EXPECT_EQ(condition(c.input), c.expected) << c.input.substr(0, 80);
}

}  // namespace
}  // namespace wendle::expand
