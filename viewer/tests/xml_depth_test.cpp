// The nesting measured before parsing against the nesting of what the parser builds: the
// measure follows every construct that could hide or fake an end tag as the parser reads it.
#include "viewer/core/detail/XmlDepth.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/tests/parsed_xml_depth.h"

namespace {

using viewer::detail::XmlElementDepth;
using viewer::detail::XmlParserText;
using xml_test::ParsedDepth;
using namespace std::string_literals;

TEST(XmlDepth, FollowsTheParserThroughEveryConstruct) {
    struct Case {
        const char* name;
        std::string xml;
        std::size_t depth;
    };
    const Case cases[] = {
        {"elements and empty elements", "<a><b><c/></b><d></d></a>", 3},
        {"declaration first", "<?xml version=\"1.0\" ?><r><m/></r>", 2},
        {"'/>' and '>' inside values", "<a x=\"/>\"><b y='>' z=\"</a>\"></b></a>", 2},
        {"unquoted values", "<a x=1><b y=2/><c></c></a>", 2},
        {"tags inside a comment", "<a><!-- <b><c> </a> --><d></d></a>", 2},
        {"tags inside CDATA", "<a><![CDATA[<b><c></a>]]><d/></a>", 2},
        {"end tag inside an entity in text", "<a>&#</a>#1;<b></b></a>", 2},
        {"end tag inside an entity in a value", "<a x=\"&#x\"/></a>x1;\"><b></b></a>", 2},
        {"entity the parser refuses", "<a>&#x12z;<b></b></a>", 1},
        {"declaration inside an element", "<a><?xml version=\"</a>\"?><b></b></a>", 2},
        {"quoted '>' in the declaration", "<?xml version=\"1>0\"?><a><b></b></a>", 2},
        {"unknown node ends at its first '>'", "<!DOCTYPE x [<!ELEMENT a>]><a></a>", 0},
        {"text around elements", "<a>text<b>more</b> tail &amp; &lt;</a>", 2},
        {"white space in the end tag", "<a><b></b   ></a>", 2},
        {"another element's end tag ends the parse", "<a><b></c><d><e></e></d></b></a>", 2},
        {"byte-order mark", "\xEF\xBB\xBF<a><b/></a>", 2},
        {"UTF-8 character over the closing quote",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"\xE0\"/>\"><b></b></a>", 2},
        {"CR LF and a NUL", "<a>\r\n<b>\r</b></a>\0<c><d><e>"s, 2},
        {"cut off inside an element", "<a><b><c", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlParserText text(c.xml);
        EXPECT_EQ(ParsedDepth(text), c.depth);
        EXPECT_EQ(XmlElementDepth(text, 100), c.depth);
    }
}

// Which encoding the declaration sets is not decoded: both readings are walked, so the measure
// may be deeper than what the parser builds, never shallower.
TEST(XmlDepth, UndecodedEncodingCountsTheDeeperReading) {
    const XmlParserText text(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"\xE0\"/>\"><b></b></a>");
    EXPECT_EQ(ParsedDepth(text), 1u);
    EXPECT_EQ(XmlElementDepth(text, 100), 2u);
}

TEST(XmlDepth, StopsCountingPastTheLimit) {
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<a>";
    EXPECT_EQ(XmlElementDepth(XmlParserText(deep), 8), 9u);
    EXPECT_EQ(XmlElementDepth(XmlParserText(deep), 5000), 1000u);
    EXPECT_EQ(XmlElementDepth(XmlParserText(""), 8), 0u);
}

}  // namespace
