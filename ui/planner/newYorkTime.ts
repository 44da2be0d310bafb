// Imported first by tests of day arithmetic: they run where clocks change
// (23- and 25-hour days in March and November), whatever the machine's zone.
// Node picks up a change of TZ at run time; each test file runs in its own
// worker process, so this does not reach other areas' tests.
declare const process: { env: Record<string, string | undefined> };
process.env.TZ = "America/New_York";
export {};
