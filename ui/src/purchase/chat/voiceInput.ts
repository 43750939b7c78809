// Voice input: records the microphone and hands the recording to the transcription request.
import { chatTexts } from '../texts';

export interface VoiceEnvironment {
  mediaDevices?: Pick<MediaDevices, 'getUserMedia'> | null;
  Recorder?: typeof MediaRecorder | null;
  // Rejects with an abort when the transcript is no longer wanted.
  transcribe(audio: Blob, type: string): Promise<string>;
  notify(kind: 'warning' | 'error' | 'info', text: string): void;
  onRecording(recording: boolean): void;
  // The composer text when recording started is kept; the transcript goes after it.
  onTranscript(text: string): void;
}

const recorderTypes = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4'];

export function createVoiceInput(env: VoiceEnvironment) {
  let recorder: MediaRecorder | null = null;
  let stream: MediaStream | null = null;
  let chunks: Blob[] = [];
  let discard = false;
  // The chat left: no recording starts any more, not even one whose microphone opens later.
  let left = false;

  const release = () => {
    stream?.getTracks().forEach((track) => track.stop());
    stream = null;
  };

  async function start(ready: boolean) {
    if (recorder) return;
    if (!ready) return env.notify('warning', chatTexts.voiceNotReady);
    if (!env.mediaDevices?.getUserMedia) return env.notify('error', chatTexts.voiceNoCapture);
    if (!env.Recorder) return env.notify('error', chatTexts.voiceNoRecorder);
    try {
      stream = await env.mediaDevices.getUserMedia({
        audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true },
      });
    } catch {
      if (!left) env.notify('error', chatTexts.voiceDenied);
      return;
    }
    if (left) return release();
    const Recorder = env.Recorder;
    const mimeType = recorderTypes.find((type) => Recorder.isTypeSupported?.(type));
    try {
      recorder = new Recorder(stream, mimeType ? { mimeType } : undefined);
    } catch {
      release();
      return env.notify('error', chatTexts.voiceInitFailed);
    }
    chunks = [];
    discard = false;
    const current = recorder;
    current.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) chunks.push(event.data);
    };
    current.onstop = () => void finished(current);
    try {
      current.start();
      env.onRecording(true);
    } catch {
      recorder = null;
      release();
      env.notify('error', chatTexts.voiceStartFailed);
    }
  }

  async function finished(stopped: MediaRecorder) {
    release();
    recorder = null;
    env.onRecording(false);
    if (discard) return;
    const type = stopped.mimeType || chunks[0]?.type || '';
    const audio = new Blob(chunks, { type });
    if (audio.size === 0) return env.notify('warning', chatTexts.voiceEmpty);
    env.notify('info', chatTexts.voiceTranscribing);
    try {
      const text = (await env.transcribe(audio, type)).trim();
      if (text) env.onTranscript(text);
      else env.notify('warning', chatTexts.voiceNothing);
    } catch (error) {
      // An aborted transcription is one the chat no longer wants; it is dropped without a word.
      if ((error as { name?: unknown } | null)?.name !== 'AbortError')
        env.notify('error', chatTexts.voiceFailed);
    }
  }

  function finish() {
    if (recorder && recorder.state !== 'inactive') recorder.stop();
  }

  // Leaving the chat: the recording is dropped unsent.
  function abort() {
    left = true;
    discard = true;
    finish();
    release();
  }

  return { start, finish, abort, recording: () => recorder !== null };
}
