// The two text forms of a cluster tree: the internal form beginning
// "{Tree: type=" and the Newick form. Numbers are written with a "." as the
// decimal point whatever locale the process runs in.
#include <charconv>
#include <vector>

#include "base/debug_env.h"
#include "base/ustream.h"
#include "base/vunts.h"
#include "module/cluster/indextree.h"

namespace {

// `x` with `precision` digits after the point, right-aligned in `width`
// places: printf's "%W.Pf" in the C locale.
bool writeFixed(UOStream* out, double x, int precision, int width) {
    char text[400];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, precision);
    if (ec != std::errc()) return false;
    const int length = int(end - text);
    for (int pad = length; pad < width; ++pad)
        if (!out->write(' ')) return false;
    return out->writeBytes(length, text);
}

bool isPlainLabel(const VunString& s) {
    for (int i = 0; i < s.length(); ++i) {
        const char c = s.cs()[i];
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// `label` as Newick writes it: bare when it holds letters and digits only,
// else between apostrophes with each apostrophe doubled.
VunString newickLabel(const VunString& label) {
    if (isPlainLabel(label)) return label;
    VunString quoted("'");
    for (int i = 0; i < label.length(); ++i) {
        const char c = label.cs()[i];
        quoted.append(c);
        if (c == '\'') quoted.append(c);
    }
    quoted.append('\'');
    return quoted;
}

}  // namespace

bool IndexTreeRoot::write(UOStream* out, WriteFormat format) const {
    if (format == wfInternal) {
        const char* typeName = type_ >= 0 && type_ < 5 ? IndexTreeTypeName[type_] : "unknown";
        if (!(out->write("{Tree: type=") && out->write(typeName) && out->write(", name=") &&
              out->write(name_)))
            return false;
        if (!writeBody(out, wfInternal)) return false;
        return out->write("}");
    }
    if (format == wfNewick) {
        if (!writeBody(out, wfNewick)) return false;
        return out->write(";");
    }
    return false;
}

bool DMatrixCluster::writeBody(UOStream* out, WriteFormat format) const {
    if (root() == nullptr) return true;
    if (format == wfInternal) return out->write("; ") && writeTextTree(out, root(), wfInternal);
    if (format == wfNewick) return writeTextTree(out, root(), wfNewick);
    return false;
}

bool DMatrixCluster::writeTextTree(UOStream* out, ClusterTree* t, WriteFormat format) const {
    const bool newick = format == wfNewick;
    // Half the merge distance above a node: its parent's, or the root's own.
    auto halfAbove = [this](const ClusterTree* n) {
        const ClusterTree* parent = pInfos_[n->index_].parentNode_;
        if (parent != nullptr) return 0.5 * parent->dist_;
        return root() != nullptr ? root()->dist_ : 0.0;
    };
    auto writeLeaf = [&](ClusterTree* n) {
        if (newick)
            return out->write(newickLabel(label(n))) && out->write(":") &&
                   writeFixed(out, halfAbove(n), 5, 0);
        const int from = order(n);
        for (int p = from; p < from + clu_size(n); ++p)
            if (!(out->write("#") && out->write(itoa(mapEntryOrder_.BtoA(p), nullptr))))
                return false;
        return true;
    };
    auto closeNode = [&](ClusterTree* n) {
        if (newick) return out->write("):") && writeFixed(out, halfAbove(n) - 0.5 * n->dist_, 5, 0);
        return out->write("):") && writeFixed(out, n->dist_, 2, 4) && out->write(" ");
    };
    // Each internal node is met three times: before its left subtree, between
    // its subtrees and after them.
    std::vector<std::pair<ClusterTree*, int>> stack{{t, 0}};
    while (!stack.empty()) {
        auto [n, visit] = stack.back();
        stack.pop_back();
        if (n->isLeaf()) {
            if (!writeLeaf(n)) return false;
            continue;
        }
        if (visit == 0) {
            if (!out->write("(")) return false;
            stack.push_back({n, 1});
            stack.push_back({n->l(), 0});
        } else if (visit == 1) {
            if (!out->write(", ")) return false;
            stack.push_back({n, 2});
            stack.push_back({n->r(), 0});
        } else if (!closeNode(n)) {
            return false;
        }
    }
    return true;
}

VunString DMatrixCluster::label(ClusterTree* t) const {
    const ClusterStyle* style = pInfos_[t->index_].style_.get();
    if (style != nullptr && (style->styleFlags_ & ClusterStyle::kHasLabel))
        return style->styleLabel_;
    if (nodeLabels_.notNull()) return nodeLabels_[t->index_];
    const VunString centre = labelByEntry(taxonEntry(t, false));
    if (clu_size(t) == 1) return centre;
    VunString text("[");
    text += itoa(clu_size(t), nullptr);
    text += "]";
    text += centre;
    return text;
}

VunString DMatrixCluster::labelByEntry(int e) const {
    if (entryLabels_.notNull()) {
        VUN_CHECK_TEXT(entryLabels_.isNull() || entryLabels_.size() == nEnt(),
                       "entryLabels_.isNull() || entryLabels_.size()==nEnt()");
        return entryLabels_[e];
    }
    return itoa(orderByEntry(e), nullptr);
}
