// Speed of XML documents over one generated document of 10^6 records, each
// with two attributes and a text (about 50 MB): writing its tree in the xml
// style through a stream, and reading it into a tree: lax (no DTD) and
// strict (validated against an internal DTD). The document and the shell
// that registers the XML classes are made once for every benchmark of this
// program. The reads report the calls of operator new per record
// ("news/record"); the peak memory of a whole read is measured by
// bench/xml_peers.py.
// First, so that its diagnostic setting covers every header after it.
#include "bench/heapcount.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/hooks.h"
#include "bench/shellhooks.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"
#include "xml/vunxml.h"
#include "xml/xmlparser.h"

namespace {

constexpr int kRecords = 1000000;

// The generated document: `kRecords` elements "r" with the attributes id
// and kind and a text each, under one element "data"; with `withDtd` an
// internal DTD that declares them comes first.
std::string bigDocument(bool withDtd) {
    std::string text;
    text.reserve(static_cast<size_t>(kRecords) * 52 + 512);
    if (withDtd) {
        text +=
            "<!DOCTYPE data [\n"
            "<!ELEMENT data (r*)>\n"
            "<!ELEMENT r (#PCDATA)>\n"
            "<!ATTLIST r id CDATA #REQUIRED kind CDATA #IMPLIED>\n"
            "]>\n";
    }
    text += "<data>\n";
    for (int i = 0; i < kRecords; ++i) {
        text += "  <r id=\"";
        text += std::to_string(i);
        text += "\" kind=\"k";
        text += std::to_string(i % 7);
        text += "\">record text number ";
        text += std::to_string(i);
        text += "</r>\n";
    }
    text += "</data>\n";
    return text;
}

// A shell with the built-in classes and the XML module registered, its
// output dropped.
class XmlSession {
public:
    XmlSession() {
        InitLogicalValues();
        installShellBenchHooks();
        shell = std::make_unique<VUNShell>();
        Current_Shell = shell.get();
        shell->interpreter->makeCurrent();
        // The method templates name the built-in classes.
        shell->objects->addDefObjects(nullptr, nullptr);
        InitXmlModule(shell.get());
    }
    ~XmlSession() {
        if (tree != nullptr) tree->release();
    }

    // The lax document read once into a tree.
    XmlNodeValue* laxTree() {
        if (tree == nullptr) {
            tree = XmlNodeValue::newRoot();
            tree->addRef();
            VXMLParser parser(VunString(lax().c_str()), VunString("big.xml"), nullptr, nullptr);
            parser.parse_xml(tree, true);
        }
        return tree;
    }
    const std::string& lax() {
        if (laxText.empty()) laxText = bigDocument(false);
        return laxText;
    }
    const std::string& strict() {
        if (strictText.empty()) strictText = bigDocument(true);
        return strictText;
    }

    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;

private:
    XmlNodeValue* tree = nullptr;
    std::string laxText;
    std::string strictText;
};

XmlSession& session() {
    static XmlSession one;
    return one;
}

// Bytes handed to the counting stream.
int64_t writtenBytes = 0;

void BM_XmlWrite(benchmark::State& state) {
    XmlNodeValue* root = session().laxTree();
    // A stream that counts what it is given and keeps nothing.
    VunOut stream;
    stream.fd = -1;
    stream.writeRoutine = [](int, const void*, int n) {
        writtenBytes += n;
        return n;
    };
    stream.flushRoutine = [](int) {};
    writtenBytes = 0;
    for (auto _ : state) root->write(stream, "", nullptr, nullptr, false, static_cast<RWStyle>(6));
    state.SetBytesProcessed(writtenBytes);
}
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond);

// Reads `text` into a new tree of script nodes per iteration.
void parseBenchmark(benchmark::State& state, const std::string& text) {
    session();
    const VunString document(text.c_str(), static_cast<int>(text.size()));
    const long newsBefore = heapAllocs;
    for (auto _ : state) {
        XmlNodeValue* root = XmlNodeValue::newRoot();
        root->addRef();
        VXMLParser parser(document, VunString("big.xml"), nullptr, nullptr);
        if (!parser.parse_xml(root, true)) state.SkipWithError("the document was refused");
        root->release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["news/record"] = static_cast<double>(heapAllocs - newsBefore) /
                                    static_cast<double>(state.iterations()) / kRecords;
}

void BM_XmlParseLax(benchmark::State& state) { parseBenchmark(state, session().lax()); }
BENCHMARK(BM_XmlParseLax)->Unit(benchmark::kMillisecond);

void BM_XmlParseStrict(benchmark::State& state) { parseBenchmark(state, session().strict()); }
BENCHMARK(BM_XmlParseStrict)->Unit(benchmark::kMillisecond);

}  // namespace
