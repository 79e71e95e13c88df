// A job the engine cannot finish soon, for process tests that need a worker kept busy.
#pragma once

#include <algorithm>
#include <string>

namespace trv::test {

// A job the engine cannot finish soon: one trailer, forty box types of half again its volume, ten
// minutes of search and no early end for want of improvement.
inline std::string LongJob() {
    std::string x =
        "<vexlo><settings><setting settingsid=\"LONG\" maxruntime=\"600\" maxnonimproveiters=\"100000000\"/>"
        "</settings><containers><container containerid=\"LONGC\" type=\"Truck\" settingsid=\"LONG\" depth=\"1360\" "
        "width=\"245\" height=\"270\" maxweight=\"100000\"/></containers><products>";
    std::string lines;
    for (int i = 1; i <= 40; ++i) {
        const int l = 25 + (i * 37) % 90, w = 25 + (i * 53) % 90, h = 25 + (i * 29) % 90;
        const int quantity = std::max(1, static_cast<int>(1.5 * 1360.0 * 245 * 270 / 40 / (double(l) * w * h)));
        const std::string id = "LP" + std::to_string(i);
        x += "<product productid=\"" + id + "\" length=\"" + std::to_string(l) + "\" width=\"" + std::to_string(w) +
             "\" height=\"" + std::to_string(h) +
             "\" weight=\"1\" turnable=\"true\" flatok=\"true\" sideupok=\"true\" endupok=\"true\"/>";
        lines += "<producttoload loadid=\"LONG-1\" stage=\"1\" autoid=\"" + std::to_string(i) + "\" productid=\"" + id +
                 "\" quantity=\"" + std::to_string(quantity) + "\"/>";
    }
    x += "</products><loads><load loadid=\"LONG-1\" numstages=\"1\" threadmask=\"1\"/></loads>"
         "<containerstoload><containertoload loadid=\"LONG-1\" stage=\"1\" containerid=\"LONGC\" containernum=\"1\"/>"
         "</containerstoload><productstoload>" +
         lines + "</productstoload></vexlo>";
    return x;
}

}  // namespace trv::test
