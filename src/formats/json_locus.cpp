// The Locus order job: read from the platform's document, and answered with one order job per
// loaded container listing the tasks in it with their quantities there.
#include <cstdio>
#include <map>
#include <stdexcept>

#include "formats/json_members.hpp"
#include "formats/json_parser.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

// Copies one task, with a default for each member the document leaves out. The default "T" for
// custom4 keeps such a task from counting as a label task, and custom3 is read as a number because
// it becomes the batch of the line.
void ReadTask(TJsonValue t, TLocusOrderJobTask& task) {
    using P = TJsonParser;
    task.JobTaskId = P::get("JobTaskId", t, "");
    task.EventAction = P::get("EventAction", t, "");
    task.OrderId = P::get("OrderId", t, "");
    task.OrderLineId = P::get("OrderLineId", t, "");
    task.OrderType = P::get("OrderType", t, "");
    task.CustOwner = P::get("CustOwner", t, "");
    task.SiteId = P::get("SiteId", t, "");
    task.TaskType = P::get("TaskType", t, "");
    task.TaskLocation = P::get("TaskLocation", t, "");
    task.TaskQty = P::get("TaskQty", t, int32_t{0});
    task.ItemNo = P::get("ItemNo", t, "");
    // The UPC is read as one text but held as a list, so after reading the list has exactly one
    // entry, which may be empty.
    task.ItemUPC.assign(1, P::get("ItemUPC", t, ""));
    task.ItemDesc = P::get("ItemDesc", t, "");
    task.ItemLength = P::get("ItemLength", t, 0.0);
    task.ItemWidth = P::get("ItemWidth", t, 0.0);
    task.ItemHeight = P::get("ItemHeight", t, 0.0);
    task.ItemWeight = P::get("ItemWeight", t, 0.0);
    task.ItemImageUrl = P::get("ItemImageUrl", t, "");
    task.ItemStackHeight = P::get("StackHeight", t, 0.0);
    task.custom2 = P::get("custom2", t, "");
    task.custom3 = P::get("custom3", t, int32_t{1});
    task.custom4 = P::get("custom4", t, "T");
    task.custom5 = P::get("custom5", t, "");
    task.custom7 = P::get("custom7", t, "");
    task.custom8 = P::get("custom8", t, "");
    task.custom9 = P::get("custom9", t, "");
    task.custom10 = P::get("custom10", t, "");
    task.LotNo = P::get("LotNo", t, "");
    task.CaptureLotNo = P::get("CaptureLotNo", t, false);
    task.CaptureLotNoQty = P::get("CaptureLotNoQty", t, int32_t{0});
    task.CaptureSerialNo = P::get("CaptureSerialNo", t, false);
    task.CaptureSerialNoQty = P::get("CaptureSerialNoQty", t, int32_t{0});
}

// A task whose matching code starts with "C" or "H" takes a label of its own.
bool IsLabelTask(const TLocusOrderJobTask& task) {
    // The test for an empty code must come first, since front() needs at least one character.
    return !task.custom4.empty() && (task.custom4.front() == 'C' || task.custom4.front() == 'H');
}

// One task of the answer: its summed quantity and the record that names its product.
struct TLocusEntry {
    // Wider than a block's or line's own count because the quantities of several are added up
    // here.
    int64_t quantity = 0;
    // A view into a block or product line of the job state, so an entry must not outlive those
    // records.
    std::string_view productid;
};

}  // namespace

// False has several meanings. Without a document or an "OrderJob" member, orderJob is left as it
// was; without a task array it receives the job's header but no JobTasks; with an empty array it
// receives a job with an empty task list, and status stays unchanged. True means at least one
// task.
bool TJsonParser::GetOrderJob(const TJsonDocument* json, std::unique_ptr<TLocusOrderJob>& orderJob,
                              std::string& status) {
    if (json == nullptr) {
        status = "Invalid JSON string";
        return false;
    }
    const TJsonValue root = json->Root();
    const TJsonValue oj = root.Member("OrderJob");
    if (!oj) {
        status = "{\"OrderJob\"} element missing";
        return false;
    }
    // An "OrderJob" that is present but not an object raises instead of returning false.
    oj.CheckObject("OrderJob");
    auto job = std::make_unique<TLocusOrderJob>();
    job->EventType = get("EventType", oj, "");
    job->JobId = get("JobId", oj, "");
    job->JobDate = get("JobDate", oj, "");
    job->JobPriority = get("JobPriority", oj, int32_t{0});
    job->JobPriorityGroup = get("JobPriorityGroup", oj, "");
    job->RequestId = get("RequestId", oj, "");
    job->NextWorkArea = get("NextWorkArea", oj, "");
    const TJsonValue tasks = oj.Member("JobTasks").Member("OrderJobTask");
    if (!tasks.IsArray()) {
        status = "{\"OrderJobTask\"} element missing";
        orderJob = std::move(job);
        return false;
    }
    job->JobTasks = std::make_unique<TLocusJobTask>();
    job->JobTasks->orderJobTask.reserve(tasks.Size());
    for (TJsonValue t = tasks.FirstChild(); t; t = t.NextSibling()) {
        t.CheckObject("OrderJobTask");
        ReadTask(t, job->JobTasks->orderJobTask.emplace_back());
    }
    // Worked out before the move, after which job is null.
    const bool any = !job->JobTasks->orderJobTask.empty();
    orderJob = std::move(job);
    return any;
}

// Sums the quantities per task for container lcIndex, then writes one order job from those sums.
// The call for container 1 must come before the others of the same answer: it sets labelTotal,
// which stays in the parser, and it alone lists the pass-through products.
std::string TJsonParser::EncodeOptimizedLoadLocus(std::string_view /*JobId*/, int32_t lcIndex,
                                                  const TVolatileData& vd) {
    using json_out::TMembers;
    const TLocusOrderJob* oj = vd.orderJob.get();
    // Without a load or an order job the answer is a fixed error text, not an exception.
    if (!vd.Solution || !oj || !oj->JobTasks) {
        if (vd.Logger)
            vd.Logger->Log(vd.Solution ? "Locus answer without an order job" : "Locus answer without a load", 0,
                           LL_WARNING);
        return std::string(kLocusParsingErrorResult);
    }
    const std::vector<TLocusOrderJobTask>& tasks = oj->JobTasks->orderJobTask;
    // Blocks are planned from the tasks, so an autoid outside them is a block of some other job.
    const auto task = [&](int32_t autoid) -> const TLocusOrderJobTask* {
        // The sign is tested before the cast, because a negative autoid would turn into a huge
        // index.
        return autoid >= 0 && static_cast<size_t>(autoid) < tasks.size() ? &tasks[static_cast<size_t>(autoid)]
                                                                         : nullptr;
    };
    const auto warnStray = [&](const TXMLBlock& b) {
        if (vd.Logger)
            vd.Logger->Log("Locus answer: block of " + b.productid + " in container " +
                               std::to_string(b.containerseqno) + " has no task " + std::to_string(b.autoid) +
                               ", left out",
                           0, LL_WARNING);
    };

    if (lcIndex == 1) {
        // Starts from one label per container, and each further block of a label task in the same
        // container adds one. With two containers, the first holding blocks coded C, T and H and
        // the second one coded T, the total starts at 2, C sets labelSeen, H raises it to 3 and
        // the second container adds nothing.
        int32_t total = static_cast<int32_t>(vd.loadedContainersList.size());
        bool first = true;
        int32_t seqno = 0;
        bool labelSeen = false;
        for (const auto& b : vd.loadedPackagesList) {
            // The flag is reset when the container number changes from one block to the next, so
            // the count relies on the blocks of a container standing together in the list.
            if (first || b->containerseqno != seqno) {
                labelSeen = false;
                seqno = b->containerseqno;
                first = false;
            }
            const TLocusOrderJobTask* t = task(b->autoid);
            if (!t || !IsLabelTask(*t)) continue;
            if (labelSeen) ++total;
            labelSeen = true;
        }
        labelTotal = total;
    }

    // Keyed by the task index as text, so "10" comes before "2".
    std::map<std::string, TLocusEntry, std::less<>> entries;
    // The first block or line of a task creates its entry and names the product; later ones add to
    // the quantity. Blocks of 4 and 6 for task 3 give one entry with 10.
    const auto add = [&](int32_t autoid, int64_t quantity, std::string_view productid) {
        auto [it, inserted] = entries.try_emplace(std::to_string(autoid));
        if (inserted) it->second.productid = productid;
        it->second.quantity += quantity;
    };
    for (const auto& b : vd.loadedPackagesList) {
        if (b->containerseqno != lcIndex) continue;
        if (!task(b->autoid)) {
            warnStray(*b);
            continue;
        }
        // Each block's quantity is rounded on its own before it is added, so the sum consists of
        // whole numbers.
        add(b->autoid, RoundHalfEven(b->quantity), b->productid);
    }
    // Pass-through products are taken from the lines, not from the blocks, and go with the first
    // container so that they are listed once in the whole answer.
    if (lcIndex == 1) {
        for (const auto& line : vd.productsToLoadList) {
            TRecordRef<TXMLProduct> product;
            // A line whose product is not found is skipped here, whereas a missing product of a
            // collected entry raises further down.
            if (!vd.lh->extractPackage(line->productid, product) || !product || !product->passthroughonly)
                continue;
            if (!task(line->autoid)) {
                if (vd.Logger)
                    vd.Logger->Log("Locus answer: pass-through line of " + line->productid + " has no task " +
                                       std::to_string(line->autoid) + ", left out",
                                   0, LL_WARNING);
                continue;
            }
            add(line->autoid, line->quantity, line->productid);
        }
    }

    std::string out;
    // An estimate that saves repeated growing; a longer text still fits, as the string grows by
    // itself.
    out.reserve(512 + entries.size() * 900);
    out += "{\"OrderJob\":{";
    {
        char id[32];
        // At least three digits: container 1 of job "J7" becomes "J7_001", container 12 "J7_012"
        // and container 1000 "J7_1000".
        std::snprintf(id, sizeof id, "_%.03d", lcIndex);
        TMembers m(out, false);
        m.Text("EventType", "NEW");
        m.Text("JobId", oj->JobId + id);
        m.Text("JobDate", oj->JobDate);
        m.Int("JobPriority", oj->JobPriority);
        m.Text("JobPriorityGroup", oj->JobPriorityGroup);
        m.Text("ToteId", "");
        m.Text("NextWorkArea", oj->NextWorkArea);
    }
    out += ",\"JobTasks\":{\"OrderJobTask\":[";
    const std::string labels = std::to_string(labelTotal);
    int32_t c = 0;
    for (const auto& [key, entry] : entries) {
        // Turns the key back into the task index. Entries are added just for an autoid that task()
        // accepted, so the result is not null here.
        const TLocusOrderJobTask& t = *task(StrToIntDef(key, -1));
        TRecordRef<TXMLProduct> product;
        if (!vd.lh->extractPackage(entry.productid, product) || !product)
            throw std::runtime_error("Product " + std::string(entry.productid) + " not found");
        const std::string_view id = product->productid;
        // The first "-UOM-" ends the item number: "4711-UOM-EA" gives "4711". A productid without
        // the marker gives an empty ItemNo below.
        const size_t uom = id.find("-UOM-");
        if (c > 0) out += ',';
        out += '{';
        TMembers m(out, false);
        m.Text("JobTaskId", t.JobTaskId);
        m.Text("CustOwner", t.CustOwner);
        m.Text("EventAction", t.EventAction);
        m.Bool("CaptureLotNo", t.CaptureLotNo);
        m.Int("CaptureLotNoQty", t.CaptureLotNoQty);
        m.Bool("CaptureSerialNo", t.CaptureSerialNo);
        m.Int("CaptureSerialNoQty", t.CaptureSerialNoQty);
        m.Text("OrderId", t.OrderId);
        m.Text("OrderLineId", t.OrderLineId);
        m.Text("TaskType", t.TaskType);
        // The sequence follows the text order of the keys, so tasks 0, 2 and 10 are numbered 0
        // first, then 10, then 2. Custom3 repeats the same number.
        m.Int("TaskSequence", c + 1);
        m.Text("TaskLocation", t.TaskLocation);
        m.Int("TaskQty", entry.quantity);
        m.Text("ItemNo", uom == std::string_view::npos ? std::string_view() : id.substr(0, uom));
        m.Text("ItemDesc", t.ItemDesc);
        // The measures are those of the stored product, not of the task as it was sent.
        m.Num("ItemLength", product->length);
        m.Num("ItemWidth", product->width);
        m.Num("ItemHeight", product->height);
        m.Num("ItemWeight", product->weight);
        m.Text("ItemImageUrl", t.ItemImageUrl);
        // The answer's numbered members do not mirror the request's: Custom2 carries the task's
        // custom4, Custom3 the sequence and Custom5 the label total as text.
        m.Text("Custom2", t.custom4);
        m.Int("Custom3", c + 1);
        m.Text("Custom5", labels);
        m.Text("Custom7", t.custom7);
        m.Text("Custom8", t.custom8);
        m.Text("Custom9", t.custom9);
        m.Text("Custom10", t.custom10);
        out += ", \"ItemUPC\": [";
        // The first UPC goes out as a one-element array; with no entry the element is an empty
        // text.
        json_out::AppendQuoted(out, t.ItemUPC.empty() ? std::string_view() : std::string_view(t.ItemUPC.front()));
        out += "] }";
        ++c;
    }
    // Closes the task array, JobTasks, OrderJob and the outer object, whose opening braces were
    // written by hand above.
    out += " ] } } } ";
    return out;
}

}  // namespace trv
