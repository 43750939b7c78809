// Runs at most `limit` tasks at once; front-queue tasks start before back-queue ones.
export type ScheduleTask = <T>(task: () => Promise<T>, options?: { front?: boolean }) => Promise<T>;

export function createTaskLimiter(limit = 4): ScheduleTask {
  const slots = typeof limit === 'number' && limit > 0 ? limit : 1;
  const front: (() => void)[] = [];
  const back: (() => void)[] = [];
  let running = 0;

  const pump = () => {
    while (running < slots && front.length + back.length > 0) {
      const start = (front.length > 0 ? front : back).shift()!;
      running += 1;
      setTimeout(start, 0);
    }
  };

  return <T>(task: () => Promise<T>, options: { front?: boolean } = {}) =>
    new Promise<T>((resolve, reject) => {
      const start = () => {
        let result: Promise<T>;
        try {
          result = Promise.resolve(task());
        } catch (error) {
          result = Promise.reject(error);
        }
        result.then(
          (value) => {
            running -= 1;
            resolve(value);
            pump();
          },
          (error: unknown) => {
            running -= 1;
            reject(error);
            pump();
          },
        );
      };
      (options.front ? front : back).push(start);
      pump();
    });
}
