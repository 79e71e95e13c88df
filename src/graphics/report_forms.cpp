/*
 * Lays out three PDF reports (load plan, diagram with details, loaded products) from the tables
 * that the report handler holds. Each Save first has the handler fill the tables its layout needs,
 * then gives a TPdfWriter callbacks for title and footer and a body that walks the visible rows.
 * The tables are shared, so the two container layouts set filters on them as they go: first on the
 * containers, then on the blocks or products of the container being printed. Their SetUp must run
 * before any filtering or drawing, because it sets the table pointers, picture sizes and picture
 * lookups used there.
 */
#include "graphics/report_forms.hpp"

#include <cstdio>

#include "foundation/date_time.hpp"
#include "foundation/format.hpp"
#include "foundation/numbers.hpp"
#include "graphics/report_handler.hpp"

namespace trv {

namespace {

constexpr double kSmall = 9;    // body text, points
constexpr double kLine = 12;    // one line of body text
constexpr double kGap = 6;      // between a column's text and the next column or a picture
// A point is 1/72 inch and a picture is rendered at 96 pixels to the inch, so one point is 4/3 of
// a pixel.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// Cell texts: an empty cell prints nothing.
std::string Fix2(const TReportTable& t, const TReportRow& r, const char* c) {
    // The null test comes before the number is read, so a cell that was never filled stays blank
    // on paper and can be told from a stored zero.
    return t.IsNull(r, c) ? std::string() : FormatFixed(t.AsFloat(r, c), 2);
}
std::string Int(const TReportTable& t, const TReportRow& r, const char* c) {
    return t.IsNull(r, c) ? std::string() : std::to_string(t.AsInt(r, c));
}
std::string Gen(const TReportTable& t, const TReportRow& r, const char* c) {
    return t.IsNull(r, c) ? std::string() : FormatGeneral(t.AsFloat(r, c));
}
std::string Txt(const TReportTable& t, const TReportRow& r, const char* c) { return t.AsText(r, c); }

// Turns a picture's size on the page into the size to render it at: 540 points become 720 pixels,
// and 296 points become 394.67, rounded to 395.
int32_t Pixels(double points) { return RoundHalfEven32(points * kPixelsPerPoint); }

std::vector<std::string> FooterLines(const TReportMetaData& m) {
    // An empty list means that no footer lines are wanted. Otherwise all five are returned, blank
    // ones too, so the footer height depends on the switch alone and not on the texts.
    if (!m.ShowFooter) return {};
    return {m.Footer1, m.Footer2, m.Footer3, m.Footer4, m.Footer5};
}

// "Page n of N", the disclaimer, the line naming this system, and the footer lines when asked.
void StandardFooter(TPdfWriter& w, const std::vector<std::string>& footers) {
    double y = w.FooterTop();
    w.Line(w.Left(), y, w.Right(), y);
    y += 3;
    w.Text(w.Left(), y, "Page " + std::to_string(w.Page()) + " of " + std::to_string(w.TotalPages()), 8);
    w.Text(w.Left() + w.ContentWidth() / 2, y, kReportDisclaimer, 7, false, TPdfWriter::alCentre);
    w.Text(w.Right(), y, kReportCreatedBy, 8, false, TPdfWriter::alRight);
    y += 11;
    for (const std::string& f : footers) {
        w.Text(w.Left(), y, f, 7);
        y += 9;
    }
}

double StandardFooterHeight(const std::vector<std::string>& footers) {
    // 16 points hold the rule and the page line. With five footer lines the height is 16 + 45 =
    // 61, and the last line's 9 points end 14 + 45 = 59 points below the rule, inside that height.
    return 16 + 9.0 * static_cast<double>(footers.size());
}

// The texts that are not empty, joined by " / ".
std::string JoinPresent(const std::string& a, const std::string& b) {
    // When one text is empty the sum is simply the other one. When both are empty the result is
    // empty too, which ContainerBand of the diagram layout uses to leave the whole row out.
    if (a.empty() || b.empty()) return a + b;
    return a + " / " + b;
}

// The first row of the loads table, or none.
const TReportRow* FirstLoad(const TReportTable* loads) {
    // Callers must be ready for a null result, both before SetUp has set the table pointer and
    // when no load row is visible.
    if (loads == nullptr) return nullptr;
    const auto rows = loads->Visible();
    return rows.empty() ? nullptr : rows.front();
}

// The container filter of a save: by stage above 0, by sequence number above 0.
void FilterContainers(TReportTable& t, int32_t stageIndex, int32_t lcIndex) {
    // The two conditions combine: stage 2 with number 0 keeps every container of stage 2, and
    // stage 0 with number 3 keeps number 3 of each stage. With neither given the filter is taken
    // off, so that one set by an earlier report on the shared table does not hide rows.
    if (stageIndex > 0 || lcIndex > 0) {
        t.SetFilter([stageIndex, lcIndex](const TReportTable& tab, const TReportRow& r) {
            return (stageIndex <= 0 || tab.AsInt(r, "Stage") == stageIndex) &&
                   (lcIndex <= 0 || tab.AsInt(r, "SeqNo") == lcIndex);
        });
    } else {
        t.RemoveFilter();
    }
}

// A container row's sequence number and stage, 1 for an empty cell.
int32_t OrOne(const TReportTable& t, const TReportRow& r, const char* c) { return t.IsNull(r, c) ? 1 : t.AsInt(r, c); }

}  // namespace

std::string ReportPrintDate() {
    const TDateTimeParts d = DecodeDateTime(NowLocalDateTime());
    // Zero padding keeps months and days below 10 at two digits, so the printed date has the same
    // width all year.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// ---------------------------------------------------------------- load plan

void TLoadPlanReportForm::SetUp(TReportHandler& handler) {
    // The stage decides which tables are asked for: 1 takes the first stage alone, 0 or less the
    // whole job, and a higher one the second-stage blocks. Save later filters on the same
    // stageIndex, so the choice here and the filter there must agree.
    ReportVariant = handler.ReportVariant;
    // Bit 0 hides the batch and user-text lines and enlarges the block title (done while printing).
    if (stageIndex == 1)
        handler.FillDataSets({DR_LOADS, DR_LCS_S1, DR_BLOCKS});
    else if (stageIndex <= 0)
        // A whole job: every stage's blocks under their own stage, so each container finds its own.
        handler.FillDataSets({DR_LOADS, DR_LCS_S1S2, DR_BLOCKS_OWN_STAGE});
    else
        handler.FillDataSets({DR_LOADS, DR_LCS_S1S2, DR_BLOCKS_S2});
    TDataReports& d = handler.Data();
    // These pointers are borrowed from the handler's own tables. The handler must outlive the
    // printing, and a refill during it would change the rows under the layout.
    LCDataSet = &d.LCsDataSet;
    BlocksDataSet = &d.BlocksDataSet;
    loads = &d.LoadsDataSet;
    // The three frames share the proportion 10 to 7, so the picture keeps its shape between
    // variants. Every value other than 0 and 2 gets the large frame, matching the variant that
    // BlockBand and Save work out.
    switch (ReportVariant) {
        case 0: pictureWidth = 300, pictureHeight = 210; break;
        case 2: pictureWidth = 120, pictureHeight = 84; break;
        default: pictureWidth = 540, pictureHeight = 378; break;
    }
    std::vector<TReportImageKey> keys;
    // The pictures are rendered at the frame's size in pixels, 720 by 504 for the large frame. The
    // handler fills keys alongside, and keys[i] tells which block images[i] shows.
    images = handler.FillImageListInSteps(Pixels(pictureWidth), Pixels(pictureHeight), stageIndex, LCIndex, &keys);
    pictureOfBlock.clear();
    // Stores the position in images under the block's number, which BlockBand looks up by row tag.
    // Stopping at the shorter of the two lists keeps each stored position valid for images.
    for (std::size_t i = 0; i < keys.size() && i < images.size(); ++i) pictureOfBlock.emplace(keys[i].block, i);
    footers = FooterLines(*handler.MetaData);
    showFooter = handler.MetaData->ShowFooter;
}

void TLoadPlanReportForm::Header(TPdfWriter& w) {
    const TReportRow* load = FirstLoad(loads);
    if (load == nullptr) return;
    const TReportTable& t = *loads;
    const std::string notes = Txt(t, *load, "Notes");
    // The notes are measured before the band is taken, because the band needs its full height up
    // front and the notes can wrap over several lines.
    const double notesHeight = w.WrappedHeight(notes, w.ContentWidth(), kSmall);
    // The fixed part above the notes is 3 * 12 + 8 = 44 points, which equals the offset 20 + 2 *
    // 12 where the notes start. The last 6 points leave room for the rule drawn 3 points above the
    // band's end.
    const double y = w.Band(3 * kLine + 8 + notesHeight + 6);
    w.Text(w.Left(), y, "Load: " + Txt(t, *load, "LoadId"), 14, true);
    w.Text(w.Right(), y, "Date: " + Txt(t, *load, "Date"), kSmall, false, TPdfWriter::alRight);
    w.Text(w.Right(), y + kLine, "Ship date: " + Txt(t, *load, "ShipDate"), kSmall, false, TPdfWriter::alRight);
    w.Text(w.Left(), y + 20, Txt(t, *load, "UserString1"), kSmall);
    w.Text(w.Left(), y + 20 + kLine, Txt(t, *load, "UserString2"), kSmall);
    w.WrappedText(w.Left(), y + 20 + 2 * kLine, w.ContentWidth(), notes, kSmall);
    w.Line(w.Left(), w.Cursor() - 3, w.Right(), w.Cursor() - 3);
}

void TLoadPlanReportForm::ContainerBand(TPdfWriter& w, const TReportRow& lc) {
    const TReportTable& t = *LCDataSet;
    std::vector<std::string> lines;
    lines.push_back("Vol: " + Fix2(t, lc, "LoadedVolume") + " (" + Fix2(t, lc, "VolumeUtilization") + "%)");
    lines.push_back("Weight: " + Fix2(t, lc, "LoadedWeight") + " (" + Fix2(t, lc, "WeightUtilization") + "%)");
    // The axle and centre of gravity lines appear just when their leading value is not zero, so
    // the band holds three to five lines. The lines are therefore collected first and counted for
    // the height: 16 + 3 * 12 + 6 = 58 points up to 82.
    if (t.AsFloat(lc, "Axle1WeightPerc") != 0)
        lines.push_back("Axle 1 " + Fix2(t, lc, "Axle1WeightPerc") + "%  /  Axle 2 " + Fix2(t, lc, "Axle2WeightPerc") +
                        "%");
    if (t.AsFloat(lc, "RealCoG") != 0)
        lines.push_back("CoG " + Fix2(t, lc, "RealCoG") + "  /  Range " + Fix2(t, lc, "StartCoG") + " - " +
                        Fix2(t, lc, "EndCoG"));
    lines.push_back("Units Loaded: " + Int(t, lc, "NumUnits"));
    const double y = w.Band(16 + kLine * static_cast<double>(lines.size()) + 6);
    w.Cell(w.Left(), y, w.ContentWidth(),
           Int(t, lc, "SeqNo") + " / " + Txt(t, lc, "ContainerId") + " / " + Txt(t, lc, "PhysicalID"), 12, true);
    double ly = y + 16;
    for (const std::string& l : lines) {
        w.Cell(w.Left(), ly, w.ContentWidth(), l, kSmall);
        ly += kLine;
    }
    w.Line(w.Left(), w.Cursor() - 3, w.Right(), w.Cursor() - 3);
}

void TLoadPlanReportForm::BlockBand(TPdfWriter& w, const TReportRow& b) {
    const TReportTable& t = *BlocksDataSet;
    const bool bit0 = (ReportVariant & 1) != 0;
    // Any variant besides 0 and 2 is laid out as 1. Bit 0 is tested apart from that, so 4 has the
    // layout of 1 but still prints the batch and user text lines, while 3 leaves them out.
    const int variant = ReportVariant == 0 || ReportVariant == 2 ? ReportVariant : 1;
    // Blocks are numbered from 0 in the table and from 1 on paper, so block 0 prints as 1.
    const std::string title = std::to_string(t.AsInt(b, "Block") + 1) + " / " + Txt(t, b, "ProductId");
    // Reads, for example, "12 (30 of 48) (2 x 3 x 2)": 12 units in this block, 30 as the running
    // total, 48 of the product in the container, then the units deep, wide and high.
    const std::string quantity = Int(t, b, "Quantity") + " (" + Int(t, b, "RunningTotal") + " of " +
                                 Int(t, b, "QtyInThisContainer") + ") (" + Int(t, b, "NumDeep") + " x " +
                                 Int(t, b, "NumWide") + " x " + Int(t, b, "NumHigh") + ")";
    const std::string dims = Fix2(t, b, "Length") + " x " + Fix2(t, b, "Width") + " x " + Fix2(t, b, "Height");
    std::vector<std::string> lines;
    lines.push_back(Txt(t, b, "Description"));
    if (variant == 2) {
        lines.push_back("Qty: " + quantity);
        lines.push_back("Dims (L x W x H) " + dims);
    } else {
        if (!bit0) {
            lines.push_back("Seq: " + Int(t, b, "Batch"));
            lines.push_back(Txt(t, b, "UserText"));
        }
        lines.push_back("Quantity: " + quantity);
        lines.push_back("Dimensions (L x W x H) " + dims);
        lines.push_back("Weight " + Fix2(t, b, "Weight"));
        lines.push_back(Fix2(t, b, "DepthCoord") + " from back");
        lines.push_back(Fix2(t, b, "WidthCoord") + " from left");
        lines.push_back(Fix2(t, b, "HeightCoord") + " from floor");
        lines.push_back(Txt(t, b, "Attribute4"));
    }
    const double titleSize = variant == 1 ? 14 : 10;
    const double textHeight = titleSize + 6 + kLine * static_cast<double>(lines.size());
    // The row tag is the block's place in the job's block list, the same number the picture keys
    // carry. Without a match imageIndex is -1 and picture is null, but the band still keeps the
    // picture's height, so the spacing stays the same.
    const auto pic = pictureOfBlock.find(b.tag);
    imageIndex = pic != pictureOfBlock.end() ? static_cast<int32_t>(pic->second) : -1;
    cairo_surface_t* picture = imageIndex >= 0 ? images[static_cast<std::size_t>(imageIndex)]->Image.get() : nullptr;
    double y = 0;
    if (variant == 1) {
        // A part of its own per block: the text above, the picture below across the page.
        y = w.Band(textHeight + pictureHeight + 12);
        w.Picture(picture, w.Left(), y + textHeight + 4, pictureWidth, pictureHeight);
    } else {
        // Text and picture stand side by side, so the taller one sets the height. Variant 2 has 10
        // + 6 + 36 = 52 points of text beside an 84 point picture and takes 92, while variant 0
        // has 136 beside 210 and takes 218.
        y = w.Band(std::max(textHeight, pictureHeight) + 8);
        w.Picture(picture, w.Right() - pictureWidth, y, pictureWidth, pictureHeight);
    }
    // Beside the picture the texts keep clear of it.
    const double textWidth = variant == 1 || picture == nullptr ? w.ContentWidth() : w.ContentWidth() - pictureWidth - kGap;
    w.Cell(w.Left(), y, textWidth, title, titleSize, true);
    double ly = y + titleSize + 6;
    for (const std::string& l : lines) {
        w.Cell(w.Left(), ly, textWidth, l, kSmall);
        ly += kLine;
    }
    w.Line(w.Left(), w.Cursor() - 4, w.Right(), w.Cursor() - 4, 0.25);
}

void TLoadPlanReportForm::Save(TReportHandler& handler, const std::string& fileName) {
    // SetUp comes first because the filter on the next line goes through LCDataSet, and the footer
    // height further down is computed from the footers it collects.
    SetUp(handler);
    FilterContainers(*LCDataSet, stageIndex, LCIndex);
    const int variant = ReportVariant == 0 || ReportVariant == 2 ? ReportVariant : 1;
    TPdfWriter w;
    w.HeaderOnEveryPage = headerOnEveryPage;
    w.Title = [this](TPdfWriter& pw) { Header(pw); };
    w.PageHeader = [this](TPdfWriter& pw) {
        // The switch is tested again inside the callback, so a page header that is called with the
        // switch off draws nothing.
        if (headerOnEveryPage) Header(pw);
    };
    w.FooterHeight = StandardFooterHeight(footers);
    w.PageFooter = [this](TPdfWriter& pw) { StandardFooter(pw, footers); };
    w.Save(fileName,
           [&](TPdfWriter& pw) {
               // The containers are fetched once, after their filter is set. The loop below
               // changes the filter of the blocks table alone, so this list is not disturbed.
               const std::vector<const TReportRow*> containers = LCDataSet->Visible();
               bool first = true;
               for (const TReportRow* lc : containers) {
                   if (!first) pw.NewPage();
                   first = false;
                   const int32_t seq = OrOne(*LCDataSet, *lc, "SeqNo");
                   // For a single stage the report's own stageIndex is the one its blocks were
                   // requested under. For a whole job the stage comes from the container row, with
                   // 1 for an empty cell.
                   const int32_t stage = stageIndex <= 0 ? OrOne(*LCDataSet, *lc, "Stage") : stageIndex;
                   // Stage and sequence number are tested together, so container 1 of stage 2 does
                   // not print the blocks of container 1 of stage 1. The filter is replaced for
                   // each container and must be set before Visible is called.
                   BlocksDataSet->SetFilter([seq, stage](const TReportTable& t, const TReportRow& r) {
                       return t.AsInt(r, "Stage") == stage && t.AsInt(r, "ContainerSeqNo") == seq;
                   });
                   ContainerBand(pw, *lc);
                   blockCount = 0;
                   for (const TReportRow* b : BlocksDataSet->Visible()) {
                       // The first block shares the page with its container's heading, and in the
                       // large layout each further block opens a page. Three blocks thus start on
                       // three pages, not four. The count starts again at 0 for each container.
                       if (variant == 1 && blockCount > 0) pw.NewPage();
                       BlockBand(pw, *b);
                       ++blockCount;
                   }
               }
           },
           kReportAuthor, "Load Plan");
}

// ---------------------------------------------------------------- diagram and details

void TDiagramDetailsReportForm::SetUp(TReportHandler& handler, bool alternative) {
    ShowBothSides = handler.ShowBothSides;
    ShowQuadView = handler.ShowQuadView;
    alt = alternative;
    if (stageIndex == 1)
        handler.FillDataSets({DR_LOADS, DR_LCS_S1, DR_LPS});
    else
        handler.FillDataSets({DR_LOADS, DR_LCS_S1S2, DR_LPS_S1S2});
    TDataReports& d = handler.Data();
    LCDataSet = &d.LCsDataSet;
    LPDataSet = &d.LPDataSet;
    loads = &d.LoadsDataSet;
    // Orders the containers by CUserString1, which decides the order of the pages. Save puts the
    // shared table back to insertion order when it ends.
    LCDataSet->AddIndex("CU1", {"CUserString1"});
    LCDataSet->SetIndexName("CU1");
    // The picture frame: twice its designed height of 150 points.
    TPdfWriter probe;
    frameHeight = 300;
    std::vector<TReportImageKey> keys, leftKeys;
    if (ShowBothSides) {
        // Each half gives up 4 points, which leaves a margin of 2 points on either side of its
        // picture. ContainerBand adds that 2 to the left edge, and the height loses 4 points for
        // the same reason.
        firstWidth = secondWidth = probe.ContentWidth() / 2 - 4;
        images = handler.FillImageList(Pixels(firstWidth), Pixels(frameHeight - 4), lpvFrontRight, stageIndex, lcIndex,
                                       &keys);
        leftImages = handler.FillImageList(Pixels(secondWidth), Pixels(frameHeight - 4), lpvFrontLeft, stageIndex,
                                           lcIndex, &leftKeys);
    } else {
        firstWidth = probe.ContentWidth() * 0.98;
        secondWidth = 0;
        images = handler.FillImageList(Pixels(firstWidth), Pixels(frameHeight - 4), ShowQuadView ? lpvQuad : lpvDefault,
                                       stageIndex, lcIndex, &keys);
    }
    pictureOf.clear();
    leftPictureOf.clear();
    // Pictures are looked up by stage and sequence number together. Container order may differ
    // from picture order because of the sort above, so a position in the list would not be a
    // reliable match.
    for (std::size_t i = 0; i < keys.size() && i < images.size(); ++i)
        pictureOf.emplace(std::make_pair(keys[i].stage, keys[i].seqno), i);
    for (std::size_t i = 0; i < leftKeys.size() && i < leftImages.size(); ++i)
        leftPictureOf.emplace(std::make_pair(leftKeys[i].stage, leftKeys[i].seqno), i);
    // The logo is borrowed and stays owned by MetaData, so MetaData must stay alive until the PDF
    // is written.
    logo = handler.MetaData->Logo.get();
    footers = FooterLines(*handler.MetaData);
    showFooter = handler.MetaData->ShowFooter;
    companyName = handler.MetaData->CompanyName;
}

void TDiagramDetailsReportForm::ContainerBand(TPdfWriter& w, const TReportRow& lc) {
    const TReportTable& t = *LCDataSet;
    const double labelX = w.Left(), valueX = w.Left() + 110, uomX = w.Left() + 330;
    // The unit column shows the job's own unit labels; a job that names none gets none.
    const TReportRow* load = FirstLoad(loads);
    const std::string lengthUnit = load ? Txt(*loads, *load, "LengthUnit") : std::string();
    const std::string weightUnit = load ? Txt(*loads, *load, "WeightUnit") : std::string();
    const std::string volumeUnit = load ? Txt(*loads, *load, "VolumeUnit") : std::string();
    // An empty unit means more than a missing label: the value may then run on to the right margin
    // instead of stopping before the unit column.
    struct TRow {
        std::string label, value;
        bool bold = false;
        std::string unit;
    };
    std::string weight = Fix2(t, lc, "LoadedWeight");
    // Shown per container: a utilisation of 1 % or less is left out.
    if (t.AsFloat(lc, "WeightUtilization") > 1) {
        char buf[64];
        // Two decimals and a literal percent sign: 87.5 prints as "  (87.50%)", set directly
        // behind the weight.
        std::snprintf(buf, sizeof buf, "  (%2.2f%%)", t.AsFloat(lc, "WeightUtilization"));
        weight += buf;
    }
    char volume[64];
    std::snprintf(volume, sizeof volume, "  (%2.2f%%)", t.AsFloat(lc, "VolumeUtilization"));
    const std::vector<TRow> rows = {
        {"Container", Int(t, lc, "SeqNo") + " / " + Txt(t, lc, "ContainerId"), true, {}},
        {"SCAC / ID", JoinPresent(Txt(t, lc, "SCAC"), Txt(t, lc, "PhysicalID")), false, {}},
        {"Load dimensions", Fix2(t, lc, "MaxLength") + " x " + Fix2(t, lc, "MaxWidth") + " x " + Fix2(t, lc, "MaxHeight"),
         false, lengthUnit},
        {"Container dimensions",
         Fix2(t, lc, "ContainerLength") + " x " + Fix2(t, lc, "ContainerWidth") + " x " + Fix2(t, lc, "ContainerHeight"),
         false, lengthUnit},
        {"Volume", Fix2(t, lc, "LoadedVolume") + volume, false, volumeUnit},
        {"Weight", weight, false, weightUnit},
        {"Weight+Tare", Fix2(t, lc, "TotalWeight"), false, weightUnit},
        {"Total # units", Int(t, lc, "NumUnits"), false, {}},
    };
    // Room is taken for all eight rows even if one is skipped below: 8 * 12 + 8 + 300 + 8 = 412
    // points. Rows and frame share one band so that they stay together, and a skipped row just
    // moves the frame up by 12 points.
    const double y = w.Band(kLine * static_cast<double>(rows.size()) + 8 + frameHeight + 8);
    double ly = y;
    for (const TRow& r : rows) {
        if (r.value.empty()) continue;  // a container with neither SCAC nor id
        w.Cell(labelX, ly, valueX - labelX - kGap, r.label, kSmall, r.bold);
        // With a unit the value gets 330 - 110 - 6 = 214 points, and longer text must not run into
        // the unit.
        w.Cell(valueX, ly, (r.unit.empty() ? w.Right() : uomX) - valueX - kGap, r.value, kSmall, r.bold);
        if (!r.unit.empty()) w.Text(uomX, ly, r.unit, kSmall);
        ly += kLine;
    }
    const double fy = ly + 6;
    w.Frame(w.Left(), fy, w.ContentWidth(), frameHeight);
    // Empty cells count as 1 here, as they do in Save, so that the picture and the product rows
    // are found for the same container.
    const auto key = std::make_pair(OrOne(t, lc, "Stage"), OrOne(t, lc, "SeqNo"));
    const auto first = pictureOf.find(key);
    if (first != pictureOf.end()) w.Picture(images[first->second]->Image.get(), w.Left() + 2, fy + 2, firstWidth, frameHeight - 4);
    if (ShowBothSides) {
        const auto second = leftPictureOf.find(key);
        if (second != leftPictureOf.end())
            w.Picture(leftImages[second->second]->Image.get(), w.Left() + w.ContentWidth() / 2 + 2, fy + 2, secondWidth,
                      frameHeight - 4);
    }
}

void TDiagramDetailsReportForm::StandardDetails(TPdfWriter& w, const std::vector<const TReportRow*>& rows) {
    const TReportTable& t = *LPDataSet;
    const double x0 = w.Left();
    const double cols[] = {x0, x0 + 110, x0 + 150, x0 + 185, x0 + 215, x0 + 260, x0 + 305, x0 + 350, x0 + 400};
    auto header = [&](double y) {
        const char* titles[] = {"Product", "Colour", "#", "Seq.", "Length", "Width", "Height", "Weight", "Description"};
        for (std::size_t i = 0; i < std::size(titles); ++i) w.Text(cols[i], y, titles[i], 8, true);
    };
    // The column titles are drawn once, at the head of the table, and are not repeated by the row
    // loop when it runs on to another page.
    header(w.Band(kLine + 2));
    int64_t sum = 0;
    for (const TReportRow* r : rows) {
        const double y = w.Band(kLine);
        w.Cell(cols[0], y, cols[1] - cols[0] - kGap, Txt(t, *r, "ProductId"), 8);
        w.Swatch(cols[1], y + 1, 20, 8, t.AsInt(*r, "Color"));
        w.Text(cols[2], y, Int(t, *r, "NumLoaded"), 8);
        w.Text(cols[3], y, Int(t, *r, "Batch"), 8);
        w.Text(cols[4], y, Fix2(t, *r, "Length"), 8);
        w.Text(cols[5], y, Fix2(t, *r, "Width"), 8);
        w.Text(cols[6], y, Fix2(t, *r, "Height"), 8);
        w.Text(cols[7], y, Fix2(t, *r, "Weight"), 8);
        w.Cell(cols[8], y, w.Right() - cols[8], Txt(t, *r, "Description"), 8);
        sum += t.AsInt(*r, "NumLoaded");
    }
    const double y = w.Band(kLine + 4);
    w.Line(x0, y + 1, w.Right(), y + 1, 0.25);
    // The first total counts the rows printed and the second the units in them: two rows of 10 and
    // 5 units give 2 and 15.
    w.Text(cols[0], y + 3, "Total: " + std::to_string(rows.size()), 8, true);
    w.Text(cols[2], y + 3, std::to_string(sum), 8, true);
}

void TDiagramDetailsReportForm::AlternativeDetails(TPdfWriter& w, const TReportRow& lc,
                                                   const std::vector<const TReportRow*>& rows) {
    const TReportTable& t = *LPDataSet;
    const double x0 = w.Left();
    const double cols[] = {x0,       x0 + 40,  x0 + 120, x0 + 150, x0 + 260, x0 + 295,
                           x0 + 335, x0 + 375, x0 + 415, x0 + 455, x0 + 505};
    // The eleven columns start on a page of their own, apart from the container's picture. This
    // holds for a container without products too, which then shows titles and totals only.
    w.NewPage();
    const char* titles[] = {"Load", "Product Id", "Seq.", "Description", "Items", "Cartons",
                            "Length", "Width", "Height", "Volume", "Weight"};
    const double hy = w.Band(kLine + 2);
    for (std::size_t i = 0; i < std::size(titles); ++i) w.Text(cols[i], hy, titles[i], 8, true);
    // The unit range of each row: the running unit numbers of the container, "first-last".
    int64_t RTotal = 0, PRTotal = 0;
    int64_t sumLoaded = 0, sumItems = 0;
    for (const TReportRow* r : rows) {
        const int64_t n = t.AsInt(*r, "NumLoaded");
        RTotal += n;
        // PRTotal holds the first unit number of the coming row. After 5 units it is 6, so a row
        // of 3 raises RTotal to 8 and prints "6-8". A following row of one unit prints "9" alone,
        // as first and last are then equal.
        const std::string range = RTotal > PRTotal && PRTotal > 0 ? std::to_string(PRTotal) + "-" + std::to_string(RTotal)
                                                                  : std::to_string(RTotal);
        PRTotal = RTotal + 1;
        // NofItems is the content of one unit, so 4 units of 12 items give 48. The product is
        // formed in 64 bits, so large counts do not overflow 32 bits.
        const int64_t items = static_cast<int64_t>(t.AsInt(*r, "NofItems")) * n;
        sumLoaded += n;
        sumItems += items;
        const double y = w.Band(kLine);
        w.Text(cols[0], y, range, 8);
        w.Cell(cols[1], y, cols[2] - cols[1] - kGap, Txt(t, *r, "ProductId"), 8);
        w.Text(cols[2], y, Int(t, *r, "Batch"), 8);
        w.Cell(cols[3], y, cols[4] - cols[3] - kGap, Txt(t, *r, "Description"), 8);
        w.Text(cols[4], y, std::to_string(items), 8);
        w.Text(cols[5], y, std::to_string(n), 8);
        w.Text(cols[6], y, Gen(t, *r, "Length"), 8);
        w.Text(cols[7], y, Gen(t, *r, "Width"), 8);
        w.Text(cols[8], y, Gen(t, *r, "Height"), 8);
        // Volume and weight are stored per unit and are multiplied by the units loaded before
        // rounding: 4 units of 2.5 print as 10.00.
        w.Text(cols[9], y, FormatFixed(t.AsFloat(*r, "Volume") * static_cast<double>(n), 2), 8);
        w.Text(cols[10], y, FormatFixed(static_cast<double>(n) * t.AsFloat(*r, "Weight"), 2), 8);
    }
    const double y = w.Band(kLine + 4);
    w.Line(x0, y + 1, w.Right(), y + 1, 0.25);
    w.Text(cols[0], y + 3, "Total", 8, true);
    w.Text(cols[4], y + 3, std::to_string(sumItems), 8, true);
    w.Text(cols[5], y + 3, std::to_string(sumLoaded), 8, true);
    // These two totals are the container's own figures rather than sums of the rows above, so they
    // can differ slightly from adding up the rounded values on paper.
    w.Text(cols[9], y + 3, Fix2(*LCDataSet, lc, "LoadedVolume"), 8, true);
    w.Text(cols[10], y + 3, Fix2(*LCDataSet, lc, "LoadedWeight"), 8, true);
}

void TDiagramDetailsReportForm::Save(TReportHandler& handler, const std::string& fileName, bool alternative) {
    ReportHandler = &handler;
    // The "CU1" order is this layout's own: the shared containers table goes back to insertion
    // order for the next report, even when this one fails.
    struct TInsertionOrderAfter {
        TReportTable* t;
        ~TInsertionOrderAfter() { t->SetIndexName(""); }
    } restoreOrder{&handler.Data().LCsDataSet};
    // The guard above is made before this call, so the order is restored even if SetUp fails after
    // choosing "CU1". It takes the table from the handler because LCDataSet gets its value only in
    // SetUp.
    SetUp(handler, alternative);
    FilterContainers(*LCDataSet, stageIndex, lcIndex);
    const std::string date = ReportPrintDate();
    // The date is copied into the callback, so every page shows the same day even when the
    // printing runs past midnight. The load is looked up at drawing time, and without one just the
    // date and rule appear.
    auto groupHeader = [this, date](TPdfWriter& w) {
        const TReportRow* load = FirstLoad(loads);
        const double y = w.Band(kLine + 8);
        if (load) w.Text(w.Left(), y, Txt(*loads, *load, "LoadId"), 11, true);
        w.Text(w.Right(), y, date, kSmall, false, TPdfWriter::alRight);
        w.Line(w.Left(), y + kLine + 4, w.Right(), y + kLine + 4);
    };
    TPdfWriter w;
    w.Title = [this, groupHeader](TPdfWriter& pw) {
        // With a logo the band is 48 points, its 44 points of height and 4 of space. Without one
        // the 20 points are enough for the company name.
        const double h = logo ? 48 : 20;
        const double y = pw.Band(h);
        if (logo) pw.Picture(logo, pw.Right() - 96, y, 96, 44);
        pw.Text(pw.Left(), y, companyName, 12, true);
        groupHeader(pw);
    };
    w.PageHeader = groupHeader;
    w.FooterHeight = StandardFooterHeight(footers);
    w.PageFooter = [this](TPdfWriter& pw) { StandardFooter(pw, footers); };
    w.Save(fileName,
           [&](TPdfWriter& pw) {
               bool first = true;
               for (const TReportRow* lc : LCDataSet->Visible()) {
                   if (!first) pw.NewPage();
                   first = false;
                   const int32_t seq = OrOne(*LCDataSet, *lc, "SeqNo");
                   const int32_t stage = OrOne(*LCDataSet, *lc, "Stage");
                   // Narrows the products to this container before the details are drawn.
                   // ContainerBand does not read this table, but the Visible call after it depends
                   // on this filter.
                   LPDataSet->SetFilter([seq, stage](const TReportTable& t, const TReportRow& r) {
                       return t.AsInt(r, "Stage") == stage && t.AsInt(r, "ContainerSeqNo") == seq;
                   });
                   ContainerBand(pw, *lc);
                   const std::vector<const TReportRow*> rows = LPDataSet->Visible();
                   if (alt)
                       AlternativeDetails(pw, *lc, rows);
                   else
                       StandardDetails(pw, rows);
               }
           },
           kReportAuthor, "Diagram Details Report");
}

// ---------------------------------------------------------------- loaded products

void TLoadedProductsReportForm::Save(TReportHandler& handler, const std::string& fileName) {
    ReportHandler = &handler;
    // The orientation has to be known before the writer is built, because it is passed to the
    // constructor and the content width follows from the page.
    landscape = handler.Orientation == TPageOrientation::poLandscape;
    handler.FillDataSets({DR_LOADS, DR_LPS});
    swatches = (handler.ReportVariant & 1) != 0;
    TDataReports& d = handler.Data();
    TReportTable& loads = d.LoadsDataSet;
    TReportTable& lps = d.LPDataSet;
    const std::string date = ReportPrintDate();
    TPdfWriter w(landscape);
    w.Title = [date](TPdfWriter& pw) {
        const double y = pw.Band(24);
        pw.Text(pw.Left(), y, "Loaded Products Report", 14, true);
        pw.Text(pw.Right(), y, date, kSmall, false, TPdfWriter::alRight);
        pw.Line(pw.Left(), y + 20, pw.Right(), y + 20);
    };
    // This footer is a single line without the configurable footer texts, so the fixed 16 points
    // of the standard footer are enough.
    w.FooterHeight = 16;
    w.PageFooter = [](TPdfWriter& pw) {
        const double y = pw.FooterTop() + 3;
        pw.Text(pw.Left(), y, "Page " + std::to_string(pw.Page()) + " of " + std::to_string(pw.TotalPages()), 8);
        pw.Text(pw.Right(), y, "Report generated by Vex-Lo", 8, false, TPdfWriter::alRight);
    };
    // Swatch and picture area of a row; both collapse to nothing without bit 0 of the variant.
    const double swatchHeight = swatches ? 10 : 0, pictureHeight = swatches ? 40 : 0;
    w.Save(fileName,
           [&](TPdfWriter& pw) {
               for (const TReportRow* load : loads.Visible()) {
                   const double y = pw.Band(kLine * 2 + 4);
                   pw.Text(pw.Left(), y, "Load Id:", 10, true);
                   pw.Text(pw.Left() + 60, y, Txt(loads, *load, "LoadId"), 10);
                   pw.Text(pw.Left(), y + kLine, Txt(loads, *load, "Notes"), kSmall);
                   const double x0 = pw.Left();
                   const double cols[] = {x0, x0 + 120, x0 + 280, x0 + 320, x0 + 360, x0 + 410, x0 + 460, x0 + 510};
                   const char* titles[] = {"Product Id", "Description", "     Qty", "    Seq",
                                           "Length",     "Width",       "Height",   "Weight"};
                   const double hy = pw.Band(kLine + 2);
                   for (std::size_t i = 0; i < std::size(titles); ++i) pw.Text(cols[i], hy, titles[i], 8, true);
                   // The sum starts again for each load, so its total line covers just the rows
                   // printed under that load's heading.
                   int64_t sum = 0;
                   const auto rows = lps.Visible();
                   for (const TReportRow* r : rows) {
                       // A plain row is 12 points high. With bit 0 of the variant set it grows to
                       // 12 + 10 + 40 = 62, so far fewer rows fit on a page.
                       const double ry = pw.Band(kLine + swatchHeight + pictureHeight);
                       pw.Cell(cols[0], ry, cols[1] - cols[0] - kGap, Txt(lps, *r, "ProductId"), 8);
                       pw.Cell(cols[1], ry, cols[2] - cols[1] - kGap, Txt(lps, *r, "Description"), 8);
                       pw.Text(cols[2], ry, Int(lps, *r, "NumLoaded"), 8);
                       pw.Text(cols[3], ry, Int(lps, *r, "Batch"), 8);
                       pw.Text(cols[4], ry, Fix2(lps, *r, "Length"), 8);
                       pw.Text(cols[5], ry, Fix2(lps, *r, "Width"), 8);
                       pw.Text(cols[6], ry, Fix2(lps, *r, "Height"), 8);
                       pw.Text(cols[7], ry, Fix2(lps, *r, "Weight"), 8);
                       // The swatch sits on its own line under the product id and is 1 point lower
                       // than its area, which leaves a narrow gap below it.
                       if (swatches) pw.Swatch(cols[0], ry + kLine, 60, swatchHeight - 1, lps.AsInt(*r, "Color"));
                       sum += lps.AsInt(*r, "NumLoaded");
                   }
                   const double fy = pw.Band(kLine + 4);
                   pw.Line(x0, fy + 1, pw.Right(), fy + 1, 0.25);
                   pw.Text(cols[0], fy + 3, "Total Products ", 8, true);
                   // The number of rows stands under the description column and the number of
                   // units under the quantity column, where the figures it sums are printed.
                   pw.Text(cols[1], fy + 3, std::to_string(rows.size()), 8);
                   pw.Text(cols[2], fy + 3, std::to_string(sum), 8);
               }
           },
           kReportAuthor, "Vex-Lo PDF export", "Loaded Products Report");
}

}  // namespace trv
