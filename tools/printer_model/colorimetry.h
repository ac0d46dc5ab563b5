// Colour science for the tools: sRGB, CIE XYZ and CIELAB under D50, and the
// CIEDE2000 colour difference. Floating point; never used by the libraries.
#pragma once

namespace pm {

struct Xyz {
    double X = 0, Y = 0, Z = 0;
};
struct Lab {
    double L = 0, a = 0, b = 0;
};

// The D50 white (Y = 1), the illuminant of every Lab value here.
Xyz D50White();

Xyz LabToXyz(const Lab &lab, const Xyz &white);
Lab XyzToLab(const Xyz &xyz, const Xyz &white);

// sRGB channel values 0..1 (encoded) to linear light, and back.
double SrgbDecode(double v);
double SrgbEncode(double linear);

// Encoded sRGB 0..1 to XYZ under D50 (Bradford adaptation from D65), white
// (1, 1, 1) giving D50White(); and back, unclipped.
Xyz SrgbToXyzD50(double r, double g, double b);
void XyzD50ToSrgb(const Xyz &xyz, double rgb[3]);
// XYZ under D50 to linear (not encoded) sRGB, unclipped.
void XyzD50ToLinearSrgb(const Xyz &xyz, double rgb[3]);

// CIEDE2000 with kL = kC = kH = 1.
double DeltaE2000(const Lab &x, const Lab &y);

}  // namespace pm
