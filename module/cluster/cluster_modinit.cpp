// The registration of the clustering module: its define and module name,
// the class "cluster" with its methods, the cluster templates of the
// global Split and the blank makers of the packet reader.
#include "module/cluster/vuncluster.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/valueconversions.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

// Flag bits of every method function.
constexpr unsigned kMethodFlags = 13;

// A method's overloads: its handler with each template in order.
struct MethodTemplate {
    BuiltinHandler handler;
    const char* text;
};

// One method of the class. A method with a single template gets it in the
// function's constructor; one with `late` set is made without a template
// and gets its templates through addTemplate, so that no overload of the
// empty template arises.
struct MethodRow {
    const char* name;
    bool late;
    MethodTemplate templates[2];
};

// In the class's method order; the method named like the class is the
// constructor.
constexpr MethodRow kMethods[] = {
    {"cluster",
     true,
     {{fCluster_set, "_dataset [s_dist=''] [i_K=0]"},
      {fCluster_Ms, "M_distanceMatrix [s_linkage='upgma']"}}},
    {"Min", false, {{fClusterMin, ""}, {}}},
    {"Max", false, {{fClusterMax, ""}, {}}},
    {"Levels", false, {{fClusterLevels, ""}, {}}},
    {"Depths", false, {{fClusterDepths, ""}, {}}},
    {"TLevels", false, {{fClusterTLevels, ""}, {}}},
    {"AutoCut", false, {{fClusterAutoCut, "[s_type='']"}, {}}},
    {"Split", true, {{fClusterSplit, "r_threshold"}, {fClusterSplit, "i_nClusters"}}},
    {"Centers", true, {{fClusterCenters, "r_threshold"}, {fClusterCenters, "i_nClusters"}}},
    {"CopheneticMatrix", false, {{fClusterCopheneticMatrix, ""}, {}}},
    {"CopheneticVector", false, {{fClusterCopheneticVector, ""}, {}}},
    {"DistanceTo", true, {{fClusterDistanceTo, "U_"}, {fClusterDistanceTo, "M_distanceMatrix"}}},
    {"Corr", true, {{fClusterCorr, "U_"}, {fClusterCorr, "M_distanceMatrix"}}},
    {"GKGamma", true, {{fClusterGKGamma, "M_distanceMatrix"}, {}}},
    {"ExportNewick", false, {{fClusterExportNewick, ""}, {}}},
};

BuildFunctionValue* makeMethod(const MethodRow& row, ClassValue** classes) {
    // The methods take the ordinary flags, as withLiteralTemplate gives them.
    static_assert(kMethodFlags == kOrdinaryFlags);
    if (!row.late)
        return BuildFunctionValue::withLiteralTemplate(VunString(""), row.templates[0].handler,
                                                       row.templates[0].text, classes);
    auto* f = new BuildFunctionValue(VunString(""), nullptr, kMethodFlags, VTFunction);
    for (const MethodTemplate& t : row.templates)
        if (t.handler != nullptr)
            f->addTemplateWhenUsed(t.handler, t.text, classes, nullptr, false, true);
    return f;
}

Value* makeBlankCluster(Interpreter*) { return new ClusterValue(); }
Value* makeBlankKCluster(Interpreter*) { return new KClusterValue(); }

}  // namespace

bool registerClusterModule(IndexedVunObjects& objects, ClassValue** classes, VunString& moduleList,
                           unsigned flags) {
    objects.add_define(VunString("_CLUSTER_"), VunString("1"));
    if (!moduleList.isEmpty()) moduleList.append(',');
    moduleList += "_CLUSTER_";

    auto* cls =
        new ClassValue(VunString("cluster"), "clu", kClusterTypeCode, classes, flags, nullptr);
    objects.Insert(cls);
    for (const MethodRow& row : kMethods)
        cls->addMethod(makeMethod(row, classes), row.name, 0, false, false);

    VunObjectValue* split = objects.atObj("Split", false);
    auto* global = dynamic_cast<BuildFunctionValue*>(split);
    if (global != nullptr) {
        global->addTemplateWhenUsed(fSplit_U, "U_cluster i_nClusters", classes, nullptr, false,
                                    true);
        global->addTemplateWhenUsed(fSplit_U, "U_cluster r_threshold", classes, nullptr, false,
                                    true);
    }

    RegisterDefaultConstructor(VType(kClusterTypeCode), makeBlankCluster);
    RegisterDefaultConstructor(VType(kKClusterTypeCode), makeBlankKCluster);
    return true;
}
