// A dense, sound load plan of any size for the checker's tests and benchmark: nz layers of nx x ny
// one-unit blocks filling a 587 x 233 x 220 container exactly, two products in turn, one of them
// turned a quarter so that its placed size is the other's.
#pragma once

#include <cstdio>
#include <string>

namespace trv::quality_fixture {

struct TDensePlan {
    std::string job;
    std::string result;
    int blocks = 0;
};

inline std::string Dec(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

inline TDensePlan MakeDensePlan(int nx, int ny, int nz) {
    const double cx = 587.0 / nx, cy = 233.0 / ny, cz = 220.0 / nz;
    TDensePlan plan;
    int count[2] = {0, 0};
    plan.result = "<vexlo><loadedcontainers><loadedcontainer seqno=\"1\" containerid=\"C\" frequency=\"1\"/>"
                  "</loadedcontainers><blocks>";
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const int p = (i + j + k) % 2;
                ++count[p];
                plan.result += "<block containerseqno=\"1\" block=\"" + std::to_string(plan.blocks++) +
                               "\" productid=\"" + (p ? "B" : "A") + "\" autoid=\"" + std::to_string(p + 1) +
                               "\" orientationindex=\"" + (p ? "2" : "1") +
                               "\" numdeep=\"1\" numwide=\"1\" numhigh=\"1\" quantity=\"1\" length=\"" + Dec(cx) +
                               "\" width=\"" + Dec(cy) + "\" height=\"" + Dec(cz) + "\" depthcoord=\"" +
                               Dec(i * cx) + "\" widthcoord=\"" + Dec(j * cy) + "\" heightcoord=\"" + Dec(k * cz) +
                               "\" unitlength=\"" + Dec(cx) + "\" unitwidth=\"" + Dec(cy) + "\" unitheight=\"" +
                               Dec(cz) + "\"/>";
            }
    plan.result += "</blocks></vexlo>";
    plan.job = "<vexlo><containers><container containerid=\"C\" depth=\"587\" width=\"233\" height=\"220\"/>"
               "</containers><products><product productid=\"A\" length=\"" + Dec(cx) + "\" width=\"" + Dec(cy) +
               "\" height=\"" + Dec(cz) + "\" weight=\"1\"/><product productid=\"B\" length=\"" + Dec(cy) +
               "\" width=\"" + Dec(cx) + "\" height=\"" + Dec(cz) + "\" weight=\"1\"/></products><productstoload>"
               "<producttoload autoid=\"1\" productid=\"A\" quantity=\"" + std::to_string(count[0]) +
               "\"/><producttoload autoid=\"2\" productid=\"B\" quantity=\"" + std::to_string(count[1]) +
               "\"/></productstoload></vexlo>";
    return plan;
}

}  // namespace trv::quality_fixture
