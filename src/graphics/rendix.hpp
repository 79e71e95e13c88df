// The contract of the 3D load-plan picture engine: a scene of one container outline and its
// elements, drawn from three view angles and saved as an image file or handed out as a picture.
//
// A picture: ClearScene, SetViewAngles, one outline, elements, the three switches, DrawScene, then
// a save or GetPicture. Elements stay until ClearScene. Lengths are in job units, colours are
// 24-bit values with red in the lowest byte. Every failing call throws std::runtime_error with a
// text that says what failed. One caller at a time (the renderer's lock serializes them).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/helpers.hpp"
#include "foundation/payload.hpp"

namespace trv {

class IRendixclass {
public:
    virtual ~IRendixclass() = default;

    // Once after creation: the picture size in pixels.
    virtual void Initialize(int32_t width, int32_t height) = 0;
    virtual void SetImageSize(int32_t width, int32_t height) = 0;
    virtual void AddContainer(const std::string& id, double length, double width, double height) = 0;
    // orientation 0 to 5: 0 and 1 stand on the floor, 2 and 3 lie along the length, 4 and 5 along
    // the width; (x, y, z) is the corner of the cylinder's bounding box.
    virtual void AddCylinder(const std::string& name, double diameter1, double diameter2, double height, double x,
                             double y, double z, int32_t orientation, TColour colour) = 0;
    // Degrees: about the height axis by the third, then tilted about the screen's horizontal axis by
    // the first (0 looks straight down, 270 horizontally), then turned about the view axis by the
    // second.
    virtual void SetViewAngles(int32_t first, int32_t second, int32_t third) = 0;
    virtual void DrawScene(bool labels, bool rulers, int32_t elementCount, int32_t maxElements) = 0;
    virtual void Shutdown() = 0;
    virtual void ClearScene() = 0;
    // A copy of the drawn picture.
    virtual TReportImage::TSurface GetPicture() = 0;
    virtual void SaveBitmap(const std::string& file, bool flag, bool greyscale) = 0;
    virtual void SaveJpeg(const std::string& file, bool flag, bool greyscale) = 0;
    // A container standing on a base of baseHeight below the floor (a pallet).
    virtual void AddContainerWithBase(const std::string& id, double length, double width, double height,
                                      double baseHeight, int32_t code) = 0;
    virtual void SetViewFlag(bool on) = 0;
    // Takes the first vertexCount vertices set by SetProfileVertex as its ceiling (or floor).
    virtual void AddProfiledContainer(const std::string& id, double length, double width, double height, bool flag,
                                      bool floor, int32_t vertexCount) = 0;
    // number counts from 1.
    virtual void SetProfileVertex(int32_t number, double x, double coordinate, double height) = 0;
    virtual std::string GetEngineVersion() = 0;
    virtual void AddDrawingElement(const std::string& label, double length, double width, double height, double x,
                                   double y, double z, TColour colour, bool first, bool last) = 0;
    virtual void SetLabelsVisible(bool on) = 0;
    virtual void SetLegendVisible(bool on) = 0;
    virtual void SetDisplaySwitch(bool on) = 0;
    // orientation 0 to 5 (odd: length and width exchanged); rotation 1 puts the back at the far
    // end of the length, any other value at the far side of the width.
    virtual void AddSofa(const std::string& label, double width, double length, double height, double seatHeight,
                         double backDepth, double x, double y, double z, int32_t orientation, int32_t rotation,
                         TColour colour) = 0;
    // orientation 1 to 6; the sizes are already those of the unit as it stands.
    virtual void AddBox(const std::string& label, double length, double width, double height, double x, double y,
                        double z, int32_t orientation, TColour colour, bool first, bool last) = 0;
    virtual void SetLabelSize(int32_t size) = 0;
    virtual void SetMagnification(double factor) = 0;
    // 256 colours of one fixed palette.
    virtual void SaveBitmap8(const std::string& file) = 0;
    virtual void AddLostSpace(int32_t index, double length, double width, double height, double x, double y,
                              double z) = 0;
    virtual void AddDrawingBox(const std::string& name, double length, double width, double height, double x,
                               double y, double z, TColour colour) = 0;
};

using TRendixFactory = std::function<std::unique_ptr<IRendixclass>()>;

}  // namespace trv
