import { describe, expect, it, vi } from 'vitest';
import { addPendingImages, matchCommands, pastedImages } from './composerRules';
import { FakeRecorder } from '../testkit';
import { createVoiceInput, type VoiceEnvironment } from './voiceInput';

const file = (name: string, type: string, size = 10) =>
  Object.defineProperty(new File(['x'], name, { type }), 'size', { value: size });

describe('slash commands', () => {
  it.each([
    ['/', ['/记住', '/纠正', '/忘记']],
    ['/忘', ['/忘记']],
    ['/记', ['/记住', '/纠正', '/忘记']],
    ['/纠正', ['/纠正']],
    ['/记住 偏好 ', []],
    ['记住', []],
    ['/x', []],
  ])('%j matches %j', (text, commands) => {
    expect(matchCommands(text).map((command) => command.command)).toEqual(commands);
  });
});

describe('pending images', () => {
  const clock = { now: 1000, random: () => 0.5 };
  it('takes the four picture types up to 10 MiB and stops the batch at the fourth', () => {
    const { pending, warnings } = addPendingImages(
      [],
      [
        file('a.png', 'image/png', 10485760),
        file('b.bmp', 'image/bmp'),
        file('big.jpg', 'image/jpeg', 10485761),
        file('', 'image/gif'),
        file('c.webp', 'image/webp'),
        file('d.png', 'image/png'),
        file('e.png', 'image/png'),
      ],
      clock,
    );
    expect(pending.map((image) => image.name)).toEqual([
      'a.png',
      'clipboard-img-1000-i.png',
      'c.webp',
    ]);
    expect(warnings).toEqual([
      '不支持的图片格式（image/bmp），请上传 JPEG / PNG / WEBP / GIF',
      '图片 big.jpg 超过 10MB 限制',
      '最多上传 3 张图片',
    ]);
  });
});

describe('pasted pictures', () => {
  const item = (value: File | null, type = value?.type ?? 'image/png') => ({
    kind: 'file',
    type,
    getAsFile: () => value,
  });
  const pdf = file('a.pdf', 'application/pdf');
  it.each([
    ['picture items before the files', [item(file('i.png', 'image/png'))], [pdf], ['i.png']],
    [
      'the files when no item is a picture',
      [item(pdf)],
      [pdf, file('f.gif', 'image/gif')],
      ['f.gif'],
    ],
    ['nothing from an item without its file', [item(null)], [], []],
  ])('take %s', (_name, items, files, names) => {
    const clipboard = { items, files } as unknown as DataTransfer;
    expect(pastedImages(clipboard).map((picture) => picture.name)).toEqual(names);
  });
});

function voiceEnv(transcript: string | Error = '两瓶') {
  const track = { stop: vi.fn() };
  const seen: string[] = [];
  const env: VoiceEnvironment = {
    mediaDevices: { getUserMedia: vi.fn(async () => ({ getTracks: () => [track] }) as never) },
    Recorder: FakeRecorder as never,
    transcribe: vi.fn(async () => {
      if (transcript instanceof Error) throw transcript;
      return transcript;
    }),
    notify: (_kind, text) => seen.push(text),
    onRecording: () => {},
    onTranscript: (text) => seen.push(`transcript:${text}`),
  };
  return { env, track, seen };
}

describe('voice input', () => {
  it('records mono audio, transcribes it and releases the microphone', async () => {
    const { env, track, seen } = voiceEnv();
    const voice = createVoiceInput(env);
    await voice.start(true);
    expect(env.mediaDevices!.getUserMedia).toHaveBeenCalledWith({
      audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true },
    });
    FakeRecorder.last!.ondataavailable!({ data: new Blob(['sound'], { type: 'audio/mp4' }) });
    voice.finish();
    await vi.waitFor(() => expect(seen).toContain('transcript:两瓶'));
    expect(env.transcribe).toHaveBeenCalledWith(expect.any(Blob), 'audio/mp4');
    expect(track.stop).toHaveBeenCalled();
  });

  it.each([
    ['an empty recording', '两瓶', false, '没有录到声音，请重试'],
    ['an empty transcript', '', true, '未识别到语音内容，请重试'],
    ['a failed transcription', new Error('http_500'), true, '语音转写失败，请重试或改用文字输入'],
  ])('says so after %s', async (_name, transcript, withSound, text) => {
    const { env, seen } = voiceEnv(transcript);
    const voice = createVoiceInput(env);
    await voice.start(true);
    if (withSound) FakeRecorder.last!.ondataavailable!({ data: new Blob(['s']) });
    voice.finish();
    await vi.waitFor(() => expect(seen).toContain(text));
  });

  it('sends nothing when the chat is left mid-recording', async () => {
    const { env, track } = voiceEnv();
    const voice = createVoiceInput(env);
    await voice.start(true);
    FakeRecorder.last!.ondataavailable!({ data: new Blob(['sound']) });
    voice.abort();
    await Promise.resolve();
    expect(env.transcribe).not.toHaveBeenCalled();
    expect(track.stop).toHaveBeenCalled();
  });

  it.each([
    ['a chat that is not ready', { ready: false }, '会话未就绪，暂时无法语音输入'],
    ['no capture', { mediaDevices: null }, '当前浏览器不支持麦克风录音'],
    ['no recorder', { Recorder: null }, '当前浏览器不支持录音，请改用文字输入'],
    [
      'a refused microphone',
      { mediaDevices: { getUserMedia: () => Promise.reject(new Error('denied')) } },
      '无法访问麦克风，请检查浏览器授权',
    ],
  ])('refuses with %s', async (_name, change, text) => {
    const { env, seen } = voiceEnv();
    const { ready = true, ...rest } = change as { ready?: boolean };
    await createVoiceInput({ ...env, ...rest }).start(ready);
    expect(seen).toEqual([text]);
  });
});
