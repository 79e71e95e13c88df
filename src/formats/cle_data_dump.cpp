/*
 * Turns a prepared job stage into text by appending everything to a single string. The writer
 * class and the DumpXMLRecord calls share that string, so the order of the calls is the order of
 * the lines. The writer remembers its record prefix between calls; the run options therefore go
 * first, while it is still empty, then the containers, the boxes and, under the data's lock, the
 * code lists.
 */
#include "formats/cle_data_dump.hpp"

#include <mutex>
#include <string_view>

#include "formats/xml_dump.hpp"
#include "foundation/format.hpp"

namespace trv {

namespace {

// Holds a reference to the output string, which must outlive the writer. A field line is the
// current prefix, the name, an equals sign and the value: after Prefix("box", 2), Int("PO", 7)
// gives box[2].PO=7.
class TDumpWriter {
public:
    explicit TDumpWriter(std::string& out) : FOut(out) {}

    // The prefix stays in force for every later field line until the next call replaces it;
    // nothing here sets it back to empty.
    void Prefix(std::string_view section, std::size_t i) {
        FPrefix.assign(section);
        FPrefix += '[';
        FPrefix += std::to_string(i);
        FPrefix += "].";
    }

    void Text(std::string_view name, std::string_view v) {
        Name(name);
        AppendDumpText(FOut, v);
        FOut += '\n';
    }
    void Int(std::string_view name, int64_t v) { Plain(name, std::to_string(v)); }
    void Num(std::string_view name, double v) { Plain(name, FormatGeneral(v)); }
    void Bool(std::string_view name, bool v) { Plain(name, v ? "true" : "false"); }
    // Members in ascending order, comma-separated.
    void Set(std::string_view name, const TByteSet& s) {
        // An empty set gives a line with nothing after the equals sign; members 3, 7 and 12 give
        // 3,7,12.
        std::string members;
        for (int n = 0; n <= 255; ++n) {
            if (!s.Contains(n)) continue;
            if (!members.empty()) members += ',';
            members += std::to_string(n);
        }
        Plain(name, members);
    }

private:
    void Name(std::string_view name) {
        FOut += FPrefix;
        FOut += name;
        FOut += '=';
    }
    void Plain(std::string_view name, const std::string& v) {
        Name(name);
        FOut += v;
        FOut += '\n';
    }

    std::string& FOut;
    std::string FPrefix;
};

// The names spell out their options. part themselves and rely on the writer having no prefix yet.
// Some keys differ from the field they show, such as robotStackValue for specialvalue, so search
// for both when changing one.
void DumpOptions(TDumpWriter& w, const TXMLOptInfo& o) {
    w.Text("options.featureset", FeatureSetToStr(o.featureset));
    w.Text("options.palletmodes", PalletModeSetToStr(o.palletmodes));
    w.Int("options.threadmask", o.threadmask);
    w.Int("options.containerselectionrule", o.containerselectionrule);
    w.Bool("options.onecontainerperseqno", o.onecontainerperseqno);
    w.Bool("options.boxseqiscontainerseq", o.boxseqiscontainerseq);
    w.Bool("options.eachseqmustbefinished", o.eachseqmustbefinished);
    w.Int("options.maxseqlookahead", o.maxseqlookahead);
    w.Int("options.groupsplittingrule", o.groupsplittingrule);
    w.Int("options.numstagingpositions", o.numstagingpositions);
    w.Bool("options.treatgroupsassets", o.treatgroupsassets);
    w.Bool("options.loadfullstacksonly", o.loadfullstacksonly);
    w.Bool("options.sequencemeanspriority", o.sequencemeanspriority);
    w.Bool("options.neverexceedmaxvalue", o.neverexceedmaxvalue);
    w.Bool("options.usesequencewithingroups", o.usesequencewithingroups);
    w.Bool("options.groupnumberisprimarysequence", o.groupnumberisprimarysequence);
    w.Bool("options.configsequenceisstrict", o.configsequenceisstrict);
    w.Bool("options.everythingmustbeloaded", o.everythingmustbeloaded);
    w.Bool("options.optimizeonvalue", o.optimizeonvalue);
    w.Bool("options.selectloadonvalue", o.selectloadonvalue);
    w.Bool("options.sequencemixok", o.sequencemixok);
    w.Bool("options.checkfeasibilityonly", o.checkfeasibilityonly);
    w.Text("options.robotStackProductId", o.specialproductid);
    w.Num("options.robotStackValue", o.specialvalue);
    w.Int("options.robotStackCodeSeq", o.specialstackcodeseq);
    w.Int("options.maxoverallruntime", o.maxoverallruntime);
}

void DumpBox(std::string& out, TDumpWriter& w, std::size_t i, TCLEBox& b) {
    // The explicit template argument has the box listed as a TXMLProduct, where deduction would
    // pick TCLEBox. The line copy follows under its own record name, boxline, with the same index.
    DumpXMLRecord<TXMLProduct>(out, "box", i, b);
    DumpXMLRecord(out, "boxline", i, b.ptl);
    // DumpXMLRecord is not given the writer, so the prefix left by the previous record has to be
    // replaced before the first field below.
    w.Prefix("box", i);
    w.Int("stackix", b.stackix);
    w.Int("masteridindex", b.masteridix);
    w.Int("PO", b.PO);
    w.Int("numconfigs", b.numconfigs);
    w.Int("stackcodeseq", b.stackcodeix);
    w.Int("combicode", b.combicode);
    w.Int("numownboxes", b.numownboxes);
    w.Int("boxtype", b.boxtype);
    w.Bool("optional", b.optional);
    w.Set("cmatching", b.cmatching);
    w.Bool("samefootprintifsamestack", b.samefootprintifsamestack);
    w.Int("toptypecode", b.toptypecode);
    w.Num("loosevolume", b.specialvolume);
    // A null list reads none, while a list that is there but empty leaves the value blank, so the
    // two can be told apart.
    if (!b.orientations) {
        w.Text("orientations", "none");
    } else {
        std::string nums;
        for (const auto& o : *b.orientations) {
            if (!nums.empty()) nums += ',';
            nums += std::to_string(o->orientationnum);
        }
        w.Text("orientations", nums);
    }
}

}  // namespace

std::string DumpCLEData(TCLEData& CLEData) {
    std::string out;
    TDumpWriter w(out);
    w.Bool("badLTL", CLEData.badLTL);
    w.Text("date", CLEData.date);
    DumpOptions(w, CLEData.optInfo);

    if (CLEData.cleContainers != nullptr) {
        for (std::size_t i = 0; i < CLEData.cleContainers->size(); ++i) {
            TXMLContainer& c = *(*CLEData.cleContainers)[i];
            DumpXMLRecord(out, "container", i, c);  // the type code is one of the table's fields
            w.Prefix("container", i);
            w.Int("numavailable", c.numavailable);
            w.Int("sequence", c.sequence);
            w.Set("pmatching", c.pmatching);
            w.Num("highestplacecoordinate", c.highestplacecoordinate);
            w.Num("weightperlength", c.weightperlength);
        }
    }
    for (std::size_t i = 0; i < CLEData.cleBoxes.size(); ++i) DumpBox(out, w, i, *CLEData.cleBoxes[i]);

    // Held until the return, while the six code lists are read.
    std::lock_guard lock(CLEData.Critical);
    const std::pair<std::string_view, const TCodeList*> lists[] = {
        {"matchingList", &CLEData.matchingList}, {"combiList", &CLEData.combiList},
        {"groupList", &CLEData.groupList},       {"POList", &CLEData.POList},
        {"masterIdList", &CLEData.masterIdList}, {"stackIdList", &CLEData.stackIdList}};
    for (const auto& [name, list] : lists) {
        for (int k = 0; k < list->Count(); ++k) {
            // These names are put together by hand because the writer would set the last container
            // or box prefix in front of them.
            out += name;
            out += '[';
            out += std::to_string(k);
            out += "]=";
            AppendDumpText(out, (*list)[k]);
            out += '\n';
        }
    }
    return out;
}

}  // namespace trv
