// Case set-up: clamps, geometry, normalized layer data, dimension checks, far-field dialogue.
#include <algorithm>
#include <cmath>

#include "solver_fixture.h"

namespace solvertest {
namespace {

class Putsin : public SolverTest {
 protected:
  // Every test starts from this four-layer stack: outer layers of index 3.2 and 3.25 around finite
  // layers of 0.5 and 0.3 um with indices 3.5 and 3.4. Tests that need another stack call stack()
  // again before PUTSIN.
  Putsin() { stack({{0, 3.2}, {0.5, 3.5}, {0.3, 3.4}, {0, 3.25}}); }
  // Runs the set-up expecting it to end the run; returns the status.
  int run_to_end() {
    // PUTSIN ends a run by throwing ProgramEnd, so a normal return here is recorded as a failure
    // and yields -1, which then fails the caller's status check as well.
    try {
      solver::PUTSIN(*s);
    } catch (const state::ProgramEnd& e) {
      return e.status;
    }
    ADD_FAILURE() << "PUTSIN returned";
    return -1;
  }
};

TEST_F(Putsin, ModeRangeClamps) {
  // The rows bear out MK = MO + 1 and ML = MO + MN: MO=4, MN=2 gives 5 and 6. In the y-direction
  // pass ML is formed from the MN as given (12 gives 12, 0 gives -1), though MN itself ends within
  // 1..10.
  const struct {
    int lxy, mn, mo;
    int mn_out, mo_out, mk, ml;
  } cases[] = {
      {0, 3, -3, 3, -1, 0, 2},  // MO below -1 is raised
      {0, 2, 4, 2, 4, 5, 6},
      {-1, 12, 0, 10, 0, 1, 12},  // y-direction pass: no check, MN clamped, ML from 12
      {-1, 0, -1, 1, -1, 0, -1},
  };
  for (const auto& c : cases) {
    s->qeffir.LXYOPT = c.lxy;
    s->kasets.MN = c.mn;
    s->kasets.MO = c.mo;
    solver::PUTSIN(*s);
    const auto& k = s->kasets;
    EXPECT_EQ(k.MN, c.mn_out) << c.mn << "," << c.mo;
    EXPECT_EQ(k.MO, c.mo_out);
    EXPECT_EQ(k.MK, c.mk);
    EXPECT_EQ(k.ML, c.ml);
    EXPECT_EQ(s->modset.NM, c.mn_out);
    EXPECT_EQ(s->modset.NK, c.mk);
    EXPECT_EQ(s->modset.NL, c.ml);
  }
}

TEST_F(Putsin, GeometryFromThicknesses) {
  s->laycom.TL(3) = -0.3;  // taken by its magnitude
  s->laycom.TL(1) = 7.0;   // outer layer thickness stays as it is
  solver::PUTSIN(*s);
  const auto& lc = s->laycom;
  const auto& st = s->strct;
  // Boundaries are running sums of the finite thicknesses (0, 0.5, 0.8), and the last outer layer
  // repeats the final boundary.
  EXPECT_EQ(lc.XL(1), 0.0);
  EXPECT_DOUBLE_EQ(lc.XL(2), 0.5);
  EXPECT_DOUBLE_EQ(lc.XL(3), 0.8);
  EXPECT_DOUBLE_EQ(lc.XL(4), 0.8);
  EXPECT_DOUBLE_EQ(lc.TL(3), 0.3);
  EXPECT_DOUBLE_EQ(lc.TL(4), 0.8);  // total of the finite layers
  EXPECT_EQ(lc.TL(1), 7.0);
  // KO is compared exactly with this 14-digit value of 2 pi, so any change in how it is computed
  // shows here.
  EXPECT_EQ(lc.KO, 6.2831853071796);
  // Phase thicknesses rounded to single precision, unless the deck reads exact numbers.
  for (int l = 2; l <= 4; ++l) EXPECT_EQ(st.TR(l), cplx(static_cast<float>(lc.KO * lc.TL(l)))) << l;
  EXPECT_EQ(st.LM, 4);
  EXPECT_EQ(st.LL, 3);
  EXPECT_EQ(st.LK, 2);
  EXPECT_EQ(s->bdycon.L1, 1);
  EXPECT_EQ(s->bdycon.L2, 3);
  // With EXACT set, a second PUTSIN on the same state keeps the phase thickness in double, which
  // must differ from its float rounding for every layer checked.
  s->kasets.EXACT = 1;
  solver::PUTSIN(*s);
  for (int l = 2; l <= 4; ++l) {
    EXPECT_EQ(st.TR(l), cplx(lc.KO * lc.TL(l))) << l;
    EXPECT_NE(st.TR(l), cplx(static_cast<float>(lc.KO * lc.TL(l)))) << l;
  }
}

TEST_F(Putsin, BoundariesGivenOutOfOrderAreSorted) {
  auto& lc = s->laycom;
  // With KXTL at 0 the XL entries are positions, not thicknesses. They are sorted, and TL is
  // derived from the gaps: 0.25-(-0.5) = 0.75, 1.0-0.25 = 0.75, total 1.5.
  lc.KXTL = 0;
  lc.XL(1) = 1.0;
  lc.XL(2) = -0.5;
  lc.XL(3) = 0.25;
  solver::PUTSIN(*s);
  EXPECT_EQ(lc.XL(1), -0.5);
  EXPECT_EQ(lc.XL(2), 0.25);
  EXPECT_EQ(lc.XL(3), 1.0);
  EXPECT_EQ(lc.XL(4), 1.0);
  EXPECT_EQ(lc.TL(2), 0.75);
  EXPECT_EQ(lc.TL(3), 0.75);
  EXPECT_EQ(lc.TL(4), 1.5);
}

TEST_F(Putsin, TwoLayersHaveNoFiniteLayer) {
  capture_listing();
  // With only two layers the given thickness 5.0 of the second is dropped, its boundary repeats
  // XL(1), and both boundary indices fall on 1.
  stack({{0, 3.2}, {5.0, 3.5}});
  s->laycom.XL(1) = 0.4;
  solver::PUTSIN(*s);
  const auto& lc = s->laycom;
  EXPECT_EQ(lc.XL(2), 0.4);
  EXPECT_EQ(lc.TL(2), 0.0);
  EXPECT_EQ(s->bdycon.L1, 1);
  EXPECT_EQ(s->bdycon.L2, 1);
  EXPECT_EQ(s->sfsysmat.LP, 0);
  const auto l = listing();
  // The line with the first layer's index anchors the listing. The four lines after it are the two
  // boundary markers around the interface and the second layer's PE, which is 3.5 squared.
  const auto at =
      std::find(l.begin(), l.end(), "                          RN=(   3.20000,   0.00000)");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(at[1], " L1=  1---BOUNDARY FOR  FIRST BOUNDARY CONDITION--" + std::string(40, '-'));
  EXPECT_EQ(at[2], " --L  1---XL=   0.40000-------" + std::string(50, '-'));
  EXPECT_EQ(at[3], " L2=  1---BOUNDARY FOR SECOND BOUNDARY CONDITION--" + std::string(40, '-'));
  EXPECT_EQ(at[4],
            "                          PE=(  12.25000,   0.00000)   PM=(   1.00000,   0.00000)");
}

TEST_F(Putsin, PermittivitiesAndAdmittanceFactors) {
  auto& q = s->qeffir;
  auto& lc = s->laycom;
  // NLOSS is taken as an attenuation and divided by KO to give kappa, so the permittivity is (n +
  // i kappa)^2: its real part is n^2 - kappa^2 and its imaginary part is 2 n kappa.
  q.NLOSS(2) = 0.4;
  lc.PMR(1) = 1.1;
  lc.PMI(1) = 0.01;
  lc.KFR = 0.9;
  lc.KFI = 0.02;
  for (int kpol : {1, 2}) {
    s->bdycon.KPOL = kpol;
    solver::PUTSIN(*s);
    const double kappa = 0.4 / lc.KO;
    EXPECT_EQ(lc.PER(3), 3.4 * 3.4);  // no loss: the square of the index
    EXPECT_EQ(lc.PEI(3), 0.0);
    EXPECT_DOUBLE_EQ(lc.PER(2), 3.5 * 3.5 - kappa * kappa);
    EXPECT_DOUBLE_EQ(lc.PEI(2), 2 * 3.5 * kappa);
    const cplx pe(lc.PER(2), lc.PEI(2)), pm(1.1, 0.01), kf(0.9, 0.02);
    EXPECT_LT(std::abs(s->strct.QN(2) - pe * pm * kf * kf), 1e-14);
    // The permeability given at entry 1 enters layer 2's QN and YN. The admittance factor uses the
    // permeability in TE and the permittivity in TM, each times KF.
    const cplx yn = kpol == 1 ? 1.0 / (pm * kf) : 1.0 / (pe * kf);
    EXPECT_LT(std::abs(s->strct.YN(2) - yn), 1e-15) << kpol;
    EXPECT_EQ(s->strct.KPLS, state::scplx(static_cast<float>(kpol), 0));
  }
  // Given permittivities are used as they stand.
  q.PEROPT = 0;
  lc.PER(2) = -5.0;
  lc.PEI(2) = 0.5;
  solver::PUTSIN(*s);
  EXPECT_EQ(lc.PER(2), -5.0);
}

TEST_F(Putsin, BoundaryFlagsAndBranchVectors) {
  auto& b = s->bdycon;
  // The rows agree with a sum of 1 for a positive KBC1 and 2 for a positive KBC2. A negative KBC2
  // adds nothing.
  const struct { int kbc1, kbc2, kbco; } cases[] = {{1, 1, 3}, {0, 1, 2}, {3, -1, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    b.KBC1 = c.kbc1;
    b.KBC2 = c.kbc2;
    solver::PUTSIN(*s);
    EXPECT_EQ(b.KBCO, c.kbco);
  }
  // The branch vectors come out as exp(i pi APB): 0.5 gives i, and -1 gives -1.
  b.APB1 = 0.5;
  b.APB2 = -1.0;
  solver::PUTSIN(*s);
  EXPECT_NEAR(b.VPB1.real(), 0, 1e-13);
  EXPECT_NEAR(b.VPB1.imag(), 1, 1e-13);
  EXPECT_NEAR(b.VPB2.real(), -1, 1e-13);
  EXPECT_EQ(s->sfsysmat.PBV1, b.VPB1);  // captured by the initializing call
}

TEST_F(Putsin, SubCaseCounter) {
  auto& k = s->kasets;
  // KSUB counts consecutive calls with the same KASE and restarts at 1 whenever KASE changes,
  // including the return from 4 to 1.
  const struct { int kase, ksub; } seq[] = {{1, 1}, {1, 2}, {1, 3}, {4, 1}, {4, 2}, {1, 1}};
  for (const auto& c : seq) {
    k.KASE = c.kase;
    solver::PUTSIN(*s);
    EXPECT_EQ(k.KSUB, c.ksub) << c.kase;
  }
  // The y-direction pass leaves it alone.
  s->qeffir.LXYOPT = -1;
  solver::PUTSIN(*s);
  EXPECT_EQ(k.KSUB, 1);
  // After seven calls the console holds only this line, so the six x-direction calls wrote nothing
  // to it.
  EXPECT_EQ(con.output(), " LEAVING PUTSIN\n");
}

TEST_F(Putsin, ClearsTheResultsOfThePreviousCase) {
  s->modset.PHM(3) = cplx(1, 1);
  s->rat1.RA(2, 5) = 0.5;
  s->fulwid.FWHPN = 2;
  s->fulwid.FWHPF = 3;
  s->matsys.WZ = 4;
  // Each PUTSIN must zero the results left by the previous case, or a later case would inherit
  // stale mode data.
  solver::PUTSIN(*s);
  EXPECT_EQ(s->modset.PHM(3), cplx(0, 0));
  EXPECT_EQ(s->rat1.RA(2, 5), 0.0);
  EXPECT_EQ(s->fulwid.FWHPN + s->fulwid.FWHPF, 0.0);
  EXPECT_EQ(s->matsys.WZ, cplx(0, 0));
}

TEST_F(Putsin, RightHandLateralValuesRepeatTheLeftOnes) {
  auto& q = s->qeffir;
  q.BL = 3.0;
  q.DELTAL = 0.7;
  q.LCL = 2.0;
  // LCR at -1e-10 counts as unset and takes LCL. DELTAR, being given, keeps 0.1 rather than
  // DELTAL's 0.7.
  q.LCR = -1e-10;
  q.DELTAR = 0.1;  // given: kept
  solver::PUTSIN(*s);
  EXPECT_EQ(q.BR, 3.0);
  EXPECT_EQ(q.DELTAR, 0.1);
  EXPECT_EQ(q.LCR, 2.0);
}

TEST_F(Putsin, PlotsForceFieldComputation) {
  auto& k = s->kasets;
  k.KDOF = 0;
  // A requested field plot raises KDOF to 2 and KOUF to at least 3. A larger KOUF such as 5 is
  // left as it is.
  k.KOUF = -1;
  s->plot.NFPLT = 1;
  solver::PUTSIN(*s);
  EXPECT_EQ(k.KDOF, 2);
  EXPECT_EQ(k.KOUF, 3);
  k.KOUF = 5;
  solver::PUTSIN(*s);
  EXPECT_EQ(k.KOUF, 5);
  // The two-dimensional option forces its own switches instead.
  s->qeffir.LXYOPT = 1;
  s->qeffir.NY = 2;
  s->qeffir.KDOFY = 0;
  k.KDOF = 0;
  solver::PUTSIN(*s);
  EXPECT_EQ(s->qeffir.KDOFY, 2);
  EXPECT_EQ(k.KDOF, 0);
}

TEST_F(Putsin, FarFieldStepIsAskedForUntilItFits) {
  auto& f = s->fourtr;
  s->plot.IFFPLT = 1;
  f.THETAX = 10;
  f.DTHETA = 0.05;
  con.add_input("fine");
  con.add_input("");
  // NTHETA is THETAX over DTHETA, 10/0.05 = 200, above the 360-point limit's prompt threshold
  // here. Unreadable or empty replies repeat the prompt, every reply is echoed, and the Fortran
  // exponent form 1d-1 is accepted.
  con.add_input("1d-1");
  solver::PUTSIN(*s);
  EXPECT_EQ(f.NTHETA, 100);
  EXPECT_EQ(f.DTHETA, 0.1);
  EXPECT_EQ(con.output(),
            "\n"
            "TOO MANY POINTS FOR FAR FIELD.   NTHETA =   200   DTHETA =   0.500000E-01   THETAX =  "
            " 0.100000E+02\n"
            "\n"
            " MAXIMUM OF 360 FAR FIELD POINTS PERMITTED\n"
            " ENTER NEW VALUE FOR DTHETA ...\n"
            "fine\n"
            " NOT A NUMBER.  ENTER NEW VALUE FOR DTHETA ...\n"
            "\n"
            " NOT A NUMBER.  ENTER NEW VALUE FOR DTHETA ...\n"
            "1d-1\n");
  // A zero step counts as 1000 steps; 90 degrees in steps of 0.5 is the largest grid.
  con.clear_output();
  f.THETAX = 90;
  f.DTHETA = 0;
  con.add_input("0.5");
  solver::PUTSIN(*s);
  EXPECT_EQ(f.NTHETA, 180);
  EXPECT_NE(con.output().find("NTHETA =  1000"), std::string::npos);
}

TEST_F(Putsin, DimensionErrorsEndTheRun) {
  const std::string fatal =
      "\n\n ***  FATAL ERROR IN PROBLEM DIMENSIONS.\n"
      "     ABORTING EXECUTION.  CHECK INPUT DATA AGAINST PROGRAM DIMENSIONS.\n\n\n";
  // All dimension problems are reported first, then a single fatal message, and the status is 1.
  s->laycom.LN = 0;
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_EQ(
      con.output(),
      "\n LN =  NO. OF LAYERS =    0  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (LMAX =  40)" +
          std::string("\n") + fatal);
  con.clear_output();
  s->laycom.LN = 41;
  s->kasets.MN = 11;
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_EQ(
      con.output(),
      "\n LN =  NO. OF LAYERS =   41  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (LMAX =  40)\n"
      "\n MN = NO. OF X-MODES =  11  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (10 MODES MAX)\n" +
          fatal);
  con.clear_output();
  s->laycom.LN = 12;
  s->kasets.MN = 1;
  // In the 2-D option NY must be at least 1 and MNY at most 3. LN of 12 leaves 10 finite layers,
  // above the 8 allowed, and the three messages appear in this order.
  s->qeffir.LXYOPT = 1;
  s->qeffir.NY = 0;
  s->qeffir.MNY = 4;
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_EQ(
      con.output(),
      "\n NY = NO. OF Y-SLICES =    0  .LE. 0  OR EXCEEDS MAX. PROBLEM DIMENSIONS  (LMAX =   40)\n"
      "\n MNY = NO. OF Y-MODES =   4  MUST BE .LE. 3\n"
      "\n LN =  NO. OF LAYERS =   12  EXCEEDS 8 FINITE LAYERS OF THE 2-D (X-Y) OPTION\n" +
          fatal);
  // A wavelength that is not positive cannot be normalized, in either pass.
  for (int lxy : {0, -1}) {
    con.clear_output();
    stack({{0, 3.2}, {0.5, 3.5}, {0, 3.2}}, 0.0);
    s->qeffir.LXYOPT = lxy;
    EXPECT_EQ(run_to_end(), 1);
    EXPECT_EQ(con.output(),
              "\n WVL = NOMINAL WAVELENGTH =   0.000000E+00  MUST BE POSITIVE\n" + fatal);
  }
}

TEST_F(Putsin, LayerWithoutFiniteAdmittanceEndsTheRun) {
  const std::string fatal =
      "\n\n ***  FATAL ERROR IN PROBLEM DIMENSIONS.\n"
      "     ABORTING EXECUTION.  CHECK INPUT DATA AGAINST PROGRAM DIMENSIONS.\n\n\n";
  // An unset layer (index 0) has zero permittivity: TM has no wave impedance there.
  stack({{0, 3.2}, {0.5, 0.0}, {0, 3.2}});
  // In TM the layer's admittance divides by its permittivity, so an index of 0 cannot be used.
  s->bdycon.KPOL = 2;
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_EQ(con.output(),
            "\n LAYER  2  HAS ZERO PERMITTIVITY: NO TM SOLUTION (CHECK NREAL)\n" + fatal);
  // The same layer is harmless in TE; a zero permeability is not.
  con.clear_output();
  s->bdycon.KPOL = 1;
  EXPECT_NO_THROW(solver::PUTSIN(*s));
  s->laycom.PMR(1) = 0;
  EXPECT_EQ(run_to_end(), 1);
  EXPECT_NE(con.output().find("LAYER  1  HAS ZERO PERMEABILITY (PMR, PMI) OR FREQUENCY"),
            std::string::npos);
}

TEST_F(Putsin, TwoDimensionalOptionTakesTheFirstSliceThicknesses) {
  auto& q = s->qeffir;
  q.LXYOPT = 1;
  q.NY = 3;
  // The 2-D option forces KXTL to 1 and takes the finite thicknesses from the first slice's TLY
  // entries. The second slice's 9.0 is not used.
  q.TLY(1, 1) = 0.11;
  q.TLY(1, 2) = 0.22;
  q.TLY(2, 1) = 9.0;
  s->laycom.KXTL = 0;
  solver::PUTSIN(*s);
  EXPECT_EQ(s->laycom.KXTL, 1);
  EXPECT_EQ(s->laycom.TL(2), 0.11);
  EXPECT_EQ(s->laycom.TL(3), 0.22);
}

}  // namespace
}  // namespace solvertest
