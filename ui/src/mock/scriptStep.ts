// One host event of a mock script, `at` milliseconds after the script begins. A payload given as a
// function is built when the event goes out, so it carries the mock's state of that moment.
export interface ScriptStep {
  at: number;
  type: string;
  payload: object | (() => object);
}
