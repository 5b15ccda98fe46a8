/*
 * Table-driven check of RenderTypeName: one parameterised test compares the rendering of each
 * stored name with the text expected for it. Scopes are stored innermost first, so
 * .?AVInner@Outer@ns@@ must come out as ns::Outer::Inner. Templates lose just the .?AV or .?AU
 * prefix, and strings that name neither a class nor a struct come back as they are.
 */
#include <gtest/gtest.h>

#include "host/type_name.h"

namespace tamrisk {
namespace {

struct RenderCase {
  const char* stored;
  const char* rendered;
};

// GoogleTest finds this by argument-dependent lookup and shows its output for the parameter, in
// place of a dump of the struct's bytes, which are just two pointers.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class RenderTypeNameTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTypeNameTest, RendersQualifiedName) {
  EXPECT_EQ(RenderTypeName(GetParam().stored), GetParam().rendered);
}

INSTANTIATE_TEST_SUITE_P(
    StoredNames, RenderTypeNameTest,
    ::testing::Values(RenderCase{".?AVcScene@hpl@@", "hpl::cScene"},
                      RenderCase{".?AVcLuxSaveHandler@@", "cLuxSaveHandler"},
                      RenderCase{".?AVcFoo@@", "cFoo"},
                      RenderCase{".?AUsVertex@hpl@@", "hpl::sVertex"},
                      RenderCase{".?AVInner@Outer@ns@@", "ns::Outer::Inner"},
                      // Templates keep their decoration, including the trailing "@@".
                      RenderCase{".?AV?$vector@H@std@@", "?$vector@H@std@@"},
                      RenderCase{".?AU?$pair@HH@std@@", "?$pair@HH@std@@"},
                      // Not a class or struct: returned as stored.
                      RenderCase{".?AW4eMode@@", ".?AW4eMode@@"},
                      RenderCase{"cScene", "cScene"},
                      RenderCase{"", ""},
                      // Degenerate remainders.
                      RenderCase{".?AV", ""},
                      RenderCase{".?AV@", ""},
                      RenderCase{".?AV?", "?"},
                      RenderCase{".?AV?$", "?$"},
                      RenderCase{".?AVa@@b@@", "b::a"},
                      RenderCase{".?AVcNoTerminator", "cNoTerminator"}));

}  // namespace
}  // namespace tamrisk
