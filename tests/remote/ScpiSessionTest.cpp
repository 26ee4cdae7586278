// The SCPI parser, error queue and command set, line by line, as one table; and the waits for
// readings: their answers, timeout, interruption, the end of the measurement and its refusal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavricVersion.h"
#include "remote/ScpiNumbers.h"
#include "remote/ScpiSession.h"

namespace Tavric {
namespace {

// Records every settings value passed to Apply, in order, so a test can count how often settings
// reached the measurement and read each one.
class Settings final : public MeasurementControl {
 public:
  void Apply(const MeasurementSettings& settings) override { Applied.push_back(settings); }
  std::vector<MeasurementSettings> Applied;
};

// A gate time from 0.1 s to 10 s with a 1 s default. The table's MIN and MAX answers, the refusal
// of 11 and the 1 s gate in the timeout arithmetic all rest on these numbers.
MeasurementOffer Offer() {
  MeasurementOffer offer;
  offer.GateMin = 0.1;
  offer.GateMax = 10;
  offer.GateDefault = 1;
  return offer;
}

// Members initialise in declaration order, so Control exists before Shared takes it and Shared
// before Session is built on it.
struct Fixture {
  Settings Control;
  Instrument Shared{"tavric-count", Offer(), Control};
  ScpiSession Session{Shared};
  std::string Out;

  // Out is cleared first, so the result holds only this line's answer; now is the session clock in
  // seconds.
  std::string Send(const std::string& line, double now = 0) {
    Out.clear();
    Session.RunLine(line, now, Out);
    return Out;
  }
  // Calls Next until the no-error entry appears, so the queue is empty afterwards. An empty result
  // means nothing was queued.
  std::string Errors() {
    std::string all;
    for (std::string entry; (entry = Session.Errors().Next()) != "0,\"No error\"";) all += entry + '\n';
    return all;
  }
  // Stamps the reading with the instrument's current settings so the session accepts it as its
  // own; a test changes Settings afterwards to make one that must be ignored.
  ScpiReading Of(double value, double uncertainty) const {
    ScpiReading reading;
    reading.Value = value;
    reading.Uncertainty = uncertainty;
    reading.Settings = Shared.Settings();
    return reading;
  }
};

struct LineCase {
  std::string Line;
  std::string Answer;  // the whole output, '\n' included
  std::string Errors;  // what SYST:ERR? then reads, one entry a line
};

TEST(ScpiSession, AnswersEachLineAsTheTableSays) {
  const std::string idn = std::string("Tavric,tavric-count,0,") + TavricVersion;
  const std::vector<LineCase> cases{
      {"*IDN?", idn + "\n", ""},
      {"*idn?", idn + "\n", ""},
      {"  *IDN?  ", idn + "\n", ""},
      {"SYST:VERS?", "1999.0\n", ""},
      {"system:version?", "1999.0\n", ""},
      {"SYSTem:ERRor:NEXT?", "0,\"No error\"\n", ""},
      {"FREQ:GATE:TIME?", "+1.00000000000000E+000\n", ""},
      {"SENS:FREQ:GATE:TIME 0.5;TIME?", "+5.00000000000000E-001\n", ""},
      {"sense:frequency:gate:time MAX;:FREQ:GATE:TIME?", "+1.00000000000000E+001\n", ""},
      {"FREQ:GATE:TIME MIN;TIME?", "+1.00000000000000E-001\n", ""},
      {"FREQ:GATE:TIME 11", "", "-222,\"Data out of range;11\"\n"},
      {"FREQ:GATE:TIME abc", "", "-104,\"Data type error;ABC\"\n"},
      {"FREQ:GATE:TIME", "", "-109,\"Missing parameter\"\n"},
      {"SAMP:COUN 5;COUN?", "+5\n", ""},
      {"SAMP:COUN 5; *IDN?; COUN?", idn + ";+5\n", ""},
      {"SAMP:COUN 2; CONF?", "\"FREQ\"\n", ""},
      {"SAMPle:COUNt 0", "", "-222,\"Data out of range;0\"\n"},
      {"SAMP:COUN 10001", "", "-222,\"Data out of range;10001\"\n"},
      {"CONF?", "\"FREQ\"\n", ""},
      {"CONF:PER;:CONF?", "\"PER\"\n", ""},
      {"SAMP:COUN 5;:CONF:FREQ;:SAMP:COUN?", "+1\n", ""},
      {"CONF:PHAS", "", "-221,\"Settings conflict;PHAS is not available\"\n"},
      {"MEAS:FREQ:RAT?", "", "-221,\"Settings conflict;FREQ:RAT is not available\"\n"},
      {"CONF:FREQ DEF,DEF,(@1)", "", ""},
      {"CONF:FREQ 1,2,3,4", "", "-108,\"Parameter not allowed\"\n"},
      {"FORM ASCII;:FORM:DATA?", "ASC\n", ""},
      {"FORM REAL", "", "-224,\"Illegal parameter value;REAL\"\n"},
      {"CALC:AVER:STAT ON;STAT?", "1\n", ""},
      {"CALC:UNC?", "+9.91E+037\n", ""},
      {"*IDN? 1", "", "-108,\"Parameter not allowed;*IDN?\"\n"},
      {"FOO:BAR?", "", "-113,\"Undefined header;FOO:BAR?\"\n"},
      {"*RST?", "", "-113,\"Undefined header;*RST?\"\n"},
      {"*IDN?;FOO;*OPC?", idn + ";1\n", "-113,\"Undefined header;FOO\"\n"},
      {"FREQ::GATE:TIME 1", "", "-102,\"Syntax error;FREQ::GATE:TIME\"\n"},
      {"\x01\x02\xff", "", "-101,\"Invalid character;in the header\"\n"},
      {"SYST:ERR? \"open", "", "-102,\"Syntax error;unterminated string\"\n"},
      {"SAMP:COUN 1,", "", "-102,\"Syntax error;empty parameter\"\n"},
      {"FETC?", "", "-230,\"Data corrupt or stale;nothing initiated\"\n"},
      {";;", "", ""},
      {"", "", ""},
  };
  // A fresh Fixture per case, so no settings or queued errors carry from one line to the next.
  for (const LineCase& c : cases) {
    Fixture f;
    EXPECT_EQ(f.Send(c.Line), c.Answer) << c.Line;
    EXPECT_EQ(f.Errors(), c.Errors) << c.Line;
  }
}

TEST(ScpiSession, ErrorQueueKeepsTwentyAndSaysItOverflowed) {
  Fixture f;
  // Twenty-five undefined headers go into a queue of Capacity entries. The oldest, BAD0, comes out
  // first, and the last slot holds the overflow entry instead of a later error.
  for (int i = 0; i < 25; ++i) f.Send("BAD" + std::to_string(i));
  EXPECT_EQ(f.Session.Errors().Size(), ErrorQueue::Capacity);
  EXPECT_EQ(f.Send("SYST:ERR?"), "-113,\"Undefined header;BAD0\"\n");
  std::string last;
  for (size_t i = 1; i < ErrorQueue::Capacity; ++i) last = f.Session.Errors().Next();
  EXPECT_EQ(last, "-350,\"Queue overflow\"");
  EXPECT_EQ(f.Send("*CLS;:SYST:ERR?"), "0,\"No error\"\n");
}

TEST(ScpiSession, SettingsReachTheMeasurementOnce) {
  Fixture f;
  // Three commands, of which the test expects exactly two Applies, the last carrying Period with a
  // 2 s gate.
  f.Send("CONF:PER;:FREQ:GATE:TIME 2;:CONF:PER");
  ASSERT_EQ(f.Control.Applied.size(), 2u);
  EXPECT_EQ(f.Control.Applied[1].Function, ScpiFunction::Period);
  EXPECT_EQ(f.Control.Applied[1].GateSeconds, 2);
  f.Send("*RST");
  EXPECT_EQ(f.Control.Applied.back(), MeasurementSettings{});
}

TEST(ScpiSession, ReadWaitsForTheNextReadingsWithTheirDigits) {
  Fixture f;
  // READ? asks for three readings; nothing is written yet, and the SYST:ERR? after it on the line
  // waits until they are in.
  EXPECT_EQ(f.Send("SAMP:COUN 3;:READ?;:SYST:ERR?"), "");
  std::string out;
  // Uncertainty 1e-6 gives ten significant digits and 0.05 gives six, as the expected answer below
  // shows.
  f.Session.Take(f.Of(1000.123456, 1e-6), 0.5, out);
  f.Session.Take(f.Of(1000.1, 0.05), 1.5, out);
  EXPECT_EQ(out, "");
  ScpiReading other = f.Of(5, 0);
  other.Settings.Function = ScpiFunction::Period;  // made before a change: not ours
  f.Session.Take(other, 2, out);
  ScpiReading doubtful = f.Of(-2.5e-7, 0);
  doubtful.Doubtful = true;  // the measurement warned: said once for the answer
  f.Session.Take(doubtful, 2.5, out);
  EXPECT_EQ(out,
            "+1.000123456E+003,+1.00010E+003,-2.50000000000000E-007;"
            "-231,\"Data questionable;1 of the readings doubtful or after a gap\"\n");
  EXPECT_EQ(f.Send("CALC:UNC?"), "+0.00E+000\n");
  // FETC? repeats the same values, but without the doubt warning, which was tied to the READ?
  // answer.
  EXPECT_EQ(f.Send("FETC?"), "+1.000123456E+003,+1.00010E+003,-2.50000000000000E-007\n");
}

TEST(ScpiSession, AveragesTheReadingsOfTheLastInitiate) {
  Fixture f;
  std::string out;
  f.Send("CALC:AVER:STAT ON;:SAMP:COUN 2;:INIT");  // what these leave must not count below
  for (const double value : {100.0, 300.0}) f.Session.Take(f.Of(value, 0.001), 1, out);
  f.Send("SAMP:COUN 4;:INIT");
  for (const double value : {10.0, 12.0, 14.0, 16.0}) f.Session.Take(f.Of(value, 0.001), 1, out);
  EXPECT_EQ(out, "");
  // The four readings of the last INIT have mean 13. Their deviations are -3, -1, 1 and 3, and
  // (9+1+1+9)/3 = 6.667 gives a sample deviation of 2.58199. The minimum is 10 and the maximum 16.
  EXPECT_EQ(f.Send("*OPC?;:CALC:AVER:ALL?"), "1;+1.3000E+001,+2.58199E+000,+1.0000E+001,+1.6000E+001\n");
  // After clearing, all four statistics read 9.91E+37, the SCPI not-a-number value.
  EXPECT_EQ(f.Send("CALC:AVER:CLE;ALL?"), "+9.9100E+037,+9.91000E+037,+9.9100E+037,+9.9100E+037\n");
}

TEST(ScpiSession, WaitEndsByTimeoutInterruptionOrTheMeasurementsEnd) {
  {
    Fixture f;  // no reading within twice the gate plus 2 s, then gate + 2 s after each
    f.Send("SAMP:COUN 2;:READ?", 10);
    std::string out;
    f.Session.Take(f.Of(7, 0.1), 11, out);
    ASSERT_TRUE(f.Session.Deadline());
    // The reading at 11 s moves the deadline to 11 + 1 s gate + 2 s = 14 s.
    EXPECT_DOUBLE_EQ(*f.Session.Deadline(), 14);
    f.Session.Tick(13.9, out);
    EXPECT_EQ(out, "");
    f.Session.Tick(14, out);
    // At the deadline the query answers with what it has, filling the missing reading with
    // 9.91E+37, and queues -420.
    EXPECT_EQ(out, "+7.0E+000,+9.91000000000000E+037\n");
    EXPECT_EQ(f.Errors(), "-420,\"Query UNTERMINATED;no reading within the gate time + 2 s\"\n");
  }
  {
    Fixture f;  // the next line interrupts the query, and the rest of its line goes
    f.Send("*IDN?;READ?;*OPC?");
    // Only the interruption error remains; the *OPC? after the pending READ? on the first line is
    // never answered.
    EXPECT_EQ(f.Send("SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_FALSE(f.Session.Deadline());
  }
  {
    Fixture f;  // the end of the measurement answers a waiting query and each new one at once
    f.Send("MEAS:FREQ?");
    f.Shared.End();
    std::string out;
    // A Tick is what delivers the answer to the query that was already waiting.
    f.Session.Tick(0, out);
    EXPECT_EQ(out, "+9.91000000000000E+037\n");
    EXPECT_EQ(f.Send("READ?"), "+9.91000000000000E+037\n");
    EXPECT_EQ(f.Errors(),
              "-420,\"Query UNTERMINATED;the measurement has ended\"\n"
              "-420,\"Query UNTERMINATED;the measurement has ended\"\n");
  }
  {
    Fixture f;  // a function the measurement refuses: answered at once, the reason queued
    f.Send("SAMP:COUN 3;:READ?");
    std::string out;
    f.Session.Take(f.Of(7, 0.1), 1, out);
    ScpiReading refused = f.Of(0, 0);
    refused.Valid = false;
    refused.Refused = "PHAS needs two channels; the source has one";
    f.Session.Take(refused, 1.1, out);
    // The refused reading ends the wait: both missing readings are answered as 9.91E+37, its
    // reason is queued as -221, and no deadline remains.
    EXPECT_EQ(out, "+7.0E+000,+9.91000000000000E+037,+9.91000000000000E+037\n");
    EXPECT_EQ(f.Errors(), "-221,\"Settings conflict;PHAS needs two channels; the source has one\"\n");
    EXPECT_FALSE(f.Session.Deadline());
  }
}

TEST(ScpiNumbers, Nr3WithTheDigitsTheReadingSupports) {
  struct Case {
    double Value, Uncertainty;
    const char* Text;
  };
  // With uncertainty 0 the text keeps fifteen significant digits, 2e-6 keeps ten and 0.3 keeps
  // five. An uncertainty larger than the value leaves a single digit.
  for (const Case& c : std::vector<Case>{{1000.123456, 0, "+1.00012345600000E+003"},
                                         {1000.123456, 2e-6, "+1.000123456E+003"},
                                         {1000.123456, 0.3, "+1.0001E+003"},
                                         {1000, 5000, "+1E+003"},
                                         {-0.00125, 0, "-1.25000000000000E-003"},
                                         {1e-120, 0, "+1.00000000000000E-120"}}) {
    std::string text;
    AppendNr3(c.Value, SupportedDigits(c.Value, c.Uncertainty), text);
    EXPECT_EQ(text, c.Text) << c.Value;
  }
  EXPECT_EQ(ParseDecimal("+1.5E-3"), 1.5e-3);
  EXPECT_EQ(ParseDecimal("10"), 10);
  // ParseDecimal takes a signed decimal with an optional exponent. It refuses a trailing unit, a
  // doubled sign and INF.
  EXPECT_FALSE(ParseDecimal("1 s"));
  EXPECT_FALSE(ParseDecimal("++1"));
  EXPECT_FALSE(ParseDecimal("INF"));
}

}  // namespace
}  // namespace Tavric
