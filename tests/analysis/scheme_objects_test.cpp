// gvVector, gvBreakInfo and gvColorInfo through their interfaces.
#include <cmath>
#include <limits>

#include "analysis_fixture.h"

namespace gv::test {
namespace {

using VectorTest = AnalysisTest;
using ColorInfoTest = AnalysisTest;

// A vector of length zero has no direction, so Normalize must leave it at zero instead of dividing
// by its length; NaN compares unequal to 0 and would fail here. CrossProduct keeps the same rule
// for parallel operands.
TEST_F(VectorTest, NormalizeDotAndCross) {
  auto zero = vector(0, 0, 0);
  zero->Normalize();
  auto t = components(zero.get());
  EXPECT_EQ(t.i, 0.0);
  EXPECT_EQ(t.j, 0.0);
  EXPECT_EQ(t.k, 0.0);

  // The length is 5, so the result is 3/5 and 4/5. Neither has an exact double, hence the
  // comparison within a few last places, while 0/5 is exact.
  auto v = vector(3, 0, 4);
  v->Normalize();
  t = components(v.get());
  EXPECT_DOUBLE_EQ(t.i, 0.6);
  EXPECT_EQ(t.j, 0.0);
  EXPECT_DOUBLE_EQ(t.k, 0.8);

  double d = 0;
  vector(1, 2, 3)->Dot(vector(4, 5, 6).get(), &d);
  EXPECT_EQ(d, 32.0);

  struct Case {
    Triple u, v, expected;
  };
  // The product is a unit vector: (2, 0, 0) x (0, 3, 0) is (0, 0, 6) and is expected as (0, 0, 1).
  // Swapping the operands turns the sign, and (1, 1, 0) x (2, 2, 0) has k = 1*2 - 1*2 = 0.
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{2, 0, 0}, {0, 3, 0}, {0, 0, 1}},  // normalised
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{1, 1, 0}, {2, 2, 0}, {0, 0, 0}},  // parallel: zero
  };
  for (const Case& c : cases) {
    ComPtr<IgvVector> product;
    // Both operands are temporaries that live to the end of this statement, so the raw pointer
    // from get() stays valid for the call.
    vector(c.u.i, c.u.j, c.u.k)->CrossProduct(vector(c.v.i, c.v.j, c.v.k).get(), product.put());
    ASSERT_TRUE(product);
    t = components(product.get());
    EXPECT_EQ(t.i, c.expected.i);
    EXPECT_EQ(t.j, c.expected.j);
    EXPECT_EQ(t.k, c.expected.k);
  }
}

// A null operand is recorded as code 2, yet the output is still written: a caller who ignores the
// code reads 0 or a null pointer, not its own old value.
TEST_F(VectorTest, NullArgumentsRecordTwo) {
  RecordingCallback callback;
  auto v = vector(1, 2, 3);
  v->put_GlobalCallback(&callback);
  double d = 7;
  v->Dot(nullptr, &d);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(lastError(v.get()), 2);
  // The non-null start value shows that CrossProduct clears the output itself. A ComPtr would
  // treat 0x1 as an object to release, so the pointer is raw.
  IgvVector* product = reinterpret_cast<IgvVector*>(0x1);
  v->CrossProduct(nullptr, &product);
  EXPECT_EQ(product, nullptr);
  EXPECT_EQ(lastError(v.get()), 2);
  // Reading the code resets it, so a failure can be read once. The callback is told at the failure
  // itself and is not affected by these reads.
  EXPECT_EQ(lastError(v.get()), 0);
  EXPECT_EQ(callback.errorCodes(), (std::vector<long>{2, 2}));
  v->put_GlobalCallback(nullptr);
}

TEST_F(VectorTest, DotTakesAnyVectorByItsInterface) {
  // A gvVector from the scheme (GetLightSource) is just another IgvVector.
  auto scheme = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  ComPtr<IgvVector> light;
  scheme->GetLightSource(light.put());
  ASSERT_TRUE(light);
  double d = 0;
  // The unit vector along j picks out that one component: 0 * 0 + 1 * -0.707 + 0 * 1, exact
  // without a tolerance.
  vector(0, 1, 0)->Dot(light.get(), &d);
  EXPECT_EQ(d, -0.707);
}

TEST_F(ColorInfoTest, StartsWithItsInitialValues) {
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  // The locals start at values other than the expected ones, here and for the break below, so that
  // a getter which wrote nothing would fail.
  LONG n = -1;
  double a = 0, i = 0, az = 0, el = 0;
  OLE_COLOR nd = 1;
  ci->get_NumBreaks(&n);
  ci->get_AmbientIntensity(&a);
  ci->get_LightSourceIntensity(&i);
  ci->get_LightSourceAzimuth(&az);
  ci->get_LightSourceElevation(&el);
  ci->get_NoDataColor(&nd);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(a, 0.7);
  EXPECT_EQ(i, 0.7);
  EXPECT_EQ(az, 90.0);
  EXPECT_EQ(el, 45.0);
  EXPECT_EQ(nd, 0u);
  ComPtr<IgvVector> light;
  ci->GetLightSource(light.put());
  // The starting vector is a constant and does not follow from the starting angles:
  // SetLightSource(90, 45) would give about (-0.707, -0.707, 0). It is not of unit length either.
  const Triple t = components(light.get());
  EXPECT_EQ(t.i, 0.0);
  EXPECT_EQ(t.j, -0.707);
  EXPECT_EQ(t.k, 1.0);

  auto b = make<IgvBreakInfo>("Gvanalysis.gvBreakInfo");
  gvColoringType type = gvRandom;
  gvGradientModel model = gvLog;
  b->get_ColoringType(&type);
  b->get_GradientModel(&model);
  EXPECT_EQ(type, gvHillshade);
  EXPECT_EQ(model, gvLinear);
  double low = 1, high = 1;
  b->get_LowValue(&low);
  b->get_HighValue(&high);
  EXPECT_EQ(low, 0.0);
  EXPECT_EQ(high, 0.0);
}

TEST_F(ColorInfoTest, SetLightSourceTurnsWholeDegrees) {
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  struct Case {
    double azimuth, elevation;
    Triple expected;
  };
  const double s30 = std::sin(30 * 3.14159 / 180), c30 = std::cos(30 * 3.14159 / 180);
  // The expected vectors follow i = -sin(az) cos(el), j = -sin(el), k = cos(az) cos(el). For 30
  // and 0 that is (-0.5, 0, 0.866). At elevation 90 the cosine is 0, so the azimuth no longer
  // matters.
  const Case cases[] = {
      {0, 90, {0, -1, 0}},
      {123, 90, {0, -1, 0}},
      {30, 0, {-s30, 0, c30}},
      {0, 45, {0, -0.7071, 0.7071}},
      {-360, 0, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    ci->SetLightSource(c.azimuth, c.elevation);
    EXPECT_EQ(lastError(ci.get()), 0);
    ComPtr<IgvVector> light;
    ci->GetLightSource(light.put());
    const Triple t = components(light.get());
    // The tolerance leaves room for expected values of four decimals (0.7071 against 0.70710678)
    // and for pi cut to 3.14159.
    EXPECT_NEAR(t.i, c.expected.i, 5e-5) << c.azimuth << " " << c.elevation;
    EXPECT_NEAR(t.j, c.expected.j, 5e-5) << c.azimuth << " " << c.elevation;
    EXPECT_NEAR(t.k, c.expected.k, 5e-5) << c.azimuth << " " << c.elevation;
    // The length can be held much tighter, because the squared sine and cosine of one angle add up
    // to 1 whatever value of pi produced the angle.
    EXPECT_NEAR(std::sqrt(t.i * t.i + t.j * t.j + t.k * t.k), 1.0, 1e-12);
  }

  // 45.9 and 30.2 are kept as given; the vector is that of 45 and 30.
  ci->SetLightSource(45.9, 30.2);
  double az = 0, el = 0;
  ci->get_LightSourceAzimuth(&az);
  ci->get_LightSourceElevation(&el);
  EXPECT_EQ(az, 45.9);
  EXPECT_EQ(el, 30.2);
  // Fractions are cut off, not rounded: 45.9 counts as 45, where rounding would give 46. Both
  // vectors then come from the same whole degrees and must match exactly.
  ComPtr<IgvVector> fractional, whole;
  ci->GetLightSource(fractional.put());
  ci->SetLightSource(45, 30);
  ci->GetLightSource(whole.put());
  const Triple f = components(fractional.get()), w = components(whole.get());
  EXPECT_EQ(f.i, w.i);
  EXPECT_EQ(f.j, w.j);
  EXPECT_EQ(f.k, w.k);
}

TEST_F(ColorInfoTest, RangeChecksRefuseAndKeep) {
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  RecordingCallback callback;
  ci->put_GlobalCallback(&callback);
  ci->SetLightSource(10, 20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double azimuth, elevation;
    long code;
  };
  // Elevation must lie in 0 to 180 (else 1001) and azimuth in -360 to 360 (else 1002). Elevation
  // is checked first: -361 with 200 breaks both rules and gives 1001. NaN is false in every
  // ordered comparison, so a test for "too low or too high" alone would let it pass.
  const Case refused[] = {{0, 181, 1001}, {0, -0.5, 1001}, {0, nan, 1001}, {-361, 10, 1002},
                          {360.5, 10, 1002}, {nan, 10, 1002}, {-361, 200, 1001}};
  for (const Case& c : refused) {
    ci->SetLightSource(c.azimuth, c.elevation);
    EXPECT_EQ(lastError(ci.get()), c.code) << c.azimuth << " " << c.elevation;
  }
  // A refusal stores neither angle, even where one of the two was in range, as the azimuth 0
  // beside elevation 181.
  double az = 0, el = 0;
  ci->get_LightSourceAzimuth(&az);
  ci->get_LightSourceElevation(&el);
  EXPECT_EQ(az, 10.0);
  EXPECT_EQ(el, 20.0);
  ci->SetLightSource(-360, 180);
  EXPECT_EQ(lastError(ci.get()), 0);

  // Both ends of the range are allowed. 0.25 goes last because it is the value that must survive
  // the refusals below.
  for (double ok : {0.0, 1.0, 0.25}) {
    ci->put_AmbientIntensity(ok);
    ci->put_LightSourceIntensity(ok);
    EXPECT_EQ(lastError(ci.get()), 0) << ok;
  }
  for (double bad : {1.0001, -0.0001, nan}) {
    ci->put_AmbientIntensity(bad);
    EXPECT_EQ(lastError(ci.get()), 17) << bad;
    ci->put_LightSourceIntensity(bad);
    EXPECT_EQ(lastError(ci.get()), 17) << bad;
  }
  double a = 0;
  ci->get_AmbientIntensity(&a);
  EXPECT_EQ(a, 0.25);
  // Seven refused light sources, then three bad values for each of two intensities, with one
  // report per refusal.
  EXPECT_EQ(callback.errorCodes().size(), 7u + 6u);
  EXPECT_EQ(callback.errorCodes().front(), 1001);
  // The callback was declared after ci and is destroyed before it, so it is detached here;
  // otherwise ci would be released while still set to a dead object.
  ci->put_GlobalCallback(nullptr);
}

// Indexes run from 0 to NumBreaks - 1, so in an empty list 0 is already refused with 1, for
// reading and deleting alike. A null break has its own code, 2, and is not added.
TEST_F(ColorInfoTest, BreakListIsSharedAndIndexed) {
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  ComPtr<IgvBreakInfo> got;
  ci->get_Break(0, got.put());
  EXPECT_FALSE(got);
  EXPECT_EQ(lastError(ci.get()), 1);
  ci->DeleteBreak(0);
  EXPECT_EQ(lastError(ci.get()), 1);
  ci->InsertBreak(nullptr);
  EXPECT_EQ(lastError(ci.get()), 2);

  auto b = make<IgvBreakInfo>("Gvanalysis.gvBreakInfo");
  b->put_LowValue(5);
  b->put_HighValue(1);  // kept as given
  ci->InsertBreak(b.get());
  // The same object may stand in the list twice and counts as two entries.
  ci->InsertBreak(b.get());
  LONG n = 0;
  ci->get_NumBreaks(&n);
  EXPECT_EQ(n, 2);
  ci->get_Break(n, got.put());
  EXPECT_FALSE(got);
  EXPECT_EQ(lastError(ci.get()), 1);
  ci->get_Break(1, got.put());
  ASSERT_EQ(got.get(), b.get()) << "the client's own break";
  // The entry is a reference, not a copy, so a change made through b after the insertion shows
  // through got.
  b->put_HighColor(0x00FF00);
  OLE_COLOR colour = 0;
  got->get_HighColor(&colour);
  EXPECT_EQ(colour, 0x00FF00u);
  double high = 0;
  got->get_HighValue(&high);
  EXPECT_EQ(high, 1.0);

  ci->DeleteBreak(0);
  ci->get_NumBreaks(&n);
  EXPECT_EQ(n, 1);
  ci->Clear();
  ci->get_NumBreaks(&n);
  EXPECT_EQ(n, 0);
}

TEST_F(ColorInfoTest, SetDefaultsFillsThePresets) {
  struct Preset {
    gvPredefinedColors preset;
    OLE_COLOR a, b, c;
  };
  const Preset presets[] = {
      {gvFallLeaves, 680970, 4031175, 8772849},      {gvSummerMountains, 680970, 1670553, 16777215},
      {gvDesert, 6409939, 7370891, 16777215},        {gvGlaciers, 14723945, 15788706, 16777215},
      {gvMeadow, 4685892, 1989419, 11066535},        {gvValleyFires, 164, 4227327, 12582911},
      {gvDeadSea, 13666611, 10937314, 7705239},      {gvHighway1, 13666611, 8179670, 4560950},
  };
  // One scheme serves all rounds: finding two breaks each time shows that SetDefaults replaces the
  // list and does not append to it.
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  for (const Preset& p : presets) {
    ci->SetDefaults(100, 0, p.preset);  // swapped: [0, 50] and [50, 100]
    LONG n = 0;
    ci->get_NumBreaks(&n);
    ASSERT_EQ(n, 2) << p.preset;
    ComPtr<IgvBreakInfo> first, second;
    ci->get_Break(0, first.put());
    ci->get_Break(1, second.put());
    double lo1, hi1, lo2, hi2;
    OLE_COLOR l1, h1, l2, h2;
    first->get_LowValue(&lo1);
    first->get_HighValue(&hi1);
    second->get_LowValue(&lo2);
    second->get_HighValue(&hi2);
    first->get_LowColor(&l1);
    first->get_HighColor(&h1);
    second->get_LowColor(&l2);
    second->get_HighColor(&h2);
    // The range is split at its middle, (0 + 100) / 2 = 50. The first break ends where the second
    // starts, in value and in colour (b), so the ramp has no gap or jump.
    EXPECT_EQ(lo1, 0.0);
    EXPECT_EQ(hi1, 50.0);
    EXPECT_EQ(lo2, 50.0);
    EXPECT_EQ(hi2, 100.0);
    EXPECT_EQ(l1, p.a) << p.preset;
    EXPECT_EQ(h1, p.b) << p.preset;
    EXPECT_EQ(l2, p.b) << p.preset;
    EXPECT_EQ(h2, p.c) << p.preset;
    gvColoringType type;
    gvGradientModel model;
    second->get_ColoringType(&type);
    second->get_GradientModel(&model);
    EXPECT_EQ(type, gvHillshade);
    EXPECT_EQ(model, gvLinear);
  }
}

TEST_F(ColorInfoTest, SetDefaultsResetsLightingButNotTheAngles) {
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  ci->SetLightSource(200, 10);
  ci->put_AmbientIntensity(0.1);
  ci->put_LightSourceIntensity(0.2);
  ci->put_NoDataColor(0xABCDEF);
  ci->InsertBreak(make<IgvBreakInfo>("Gvanalysis.gvBreakInfo").get());
  // The value 9 matches no preset, so no breaks are made, but the one inserted above is still
  // removed and the lighting still reset.
  ci->SetDefaults(0, 10, static_cast<gvPredefinedColors>(9));
  EXPECT_EQ(lastError(ci.get()), 0) << "an unknown preset is no error";
  LONG n = -1;
  double a = 0, i = 0, az = 0;
  OLE_COLOR nd = 1;
  ci->get_NumBreaks(&n);
  ci->get_AmbientIntensity(&a);
  ci->get_LightSourceIntensity(&i);
  ci->get_LightSourceAzimuth(&az);
  ci->get_NoDataColor(&nd);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(a, 0.7);
  EXPECT_EQ(i, 0.7);
  EXPECT_EQ(az, 200.0);
  EXPECT_EQ(nd, 0u);
  ComPtr<IgvVector> light;
  ci->GetLightSource(light.put());
  const Triple t = components(light.get());
  // The vector is back at its starting constant although the azimuth stays 200. Elevation 10 had
  // made j about -0.174.
  EXPECT_EQ(t.j, -0.707);
  EXPECT_EQ(t.k, 1.0);
}

TEST_F(ColorInfoTest, ReachableByName) {
  // SetDefaults' Preset is optional: by name it defaults to gvSummerMountains.
  auto ci = make<IgvColorInfo>("Gvanalysis.gvColorInfo");
  Bstr name(u"SetDefaults");
  LPOLESTR names[] = {name.get()};
  DISPID id = 0;
  ASSERT_EQ(ci->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 12);
  // Automation passes arguments last to first. With two given, the missing one is the last
  // parameter, Preset.
  VARIANT args[2] = {r8(10), r8(0)};  // reversed: HighValue, LowValue
  DISPPARAMS params{args, nullptr, 2, 0};
  ASSERT_EQ(ci->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  ComPtr<IgvBreakInfo> second;
  ci->get_Break(1, second.put());
  ASSERT_TRUE(second);
  OLE_COLOR high = 0;
  second->get_HighColor(&high);
  // This is the third colour of gvSummerMountains in the table above; gvFallLeaves would give
  // 8772849.
  EXPECT_EQ(high, 16777215u);
}

}  // namespace
}  // namespace gv::test
