// The live player: an AudioWorklet processor that pulls frames from the library's player at
// the AudioContext's own rate, block by block in the audio thread. It waits on nothing: before
// a song is ready, or while paused, it gives silence. It reports where it is about 30 times a
// second. Messages from the page: load {bytes, wasm, classic, muted, decibels, seconds}, play {playing}, seek {seconds},
// gain {decibels, rampMs}, mute {channel, muted}. To the page: loaded {info}, error
// {message}, position {order, row, time, frame, ended, levels, contextTime, immediate}.
import { compileWasm, createPlayer } from './xmplayer.mjs';

const REPORTS_PER_SECOND = 30;

class XmPlayerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.player = null;
    this.playing = false;
    this.framesToReport = 0;
    this.reportAtOnce = false;
    this.generation = 0;
    this.wasm = null;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  async receive(message) {
    switch (message.type) {
      case 'load': {
        const generation = ++this.generation;
        if (this.player) this.player.close();
        this.player = null;
        this.playing = false;
        try {
          // Compiled once: every song of this worklet shares the module's instance.
          if (!this.wasm) this.wasm = compileWasm(message.wasm);
          const wasm = await this.wasm;
          // The page measures the song; the audio thread does no more work than it must.
          const player = await createPlayer(message.bytes, { rate: sampleRate, classic: message.classic, wasm,
                                                             measure: false });
          if (generation !== this.generation) {
            player.close();
            return;
          }
          for (const [channel, muted] of (message.muted ?? []).entries()) player.setMuted(channel, muted);
          if (message.decibels !== undefined) player.setGain(message.decibels, 0);
          this.player = player;
          this.port.postMessage({ type: 'loaded', info: player.info });
          if (message.seconds > 0) {
            player.seek(message.seconds);
            this.reportAtOnce = true;
          } else {
            this.report(true);
          }
        } catch (error) {
          this.port.postMessage({ type: 'error', message: error.message });
        }
        break;
      }
      case 'play':
        this.playing = message.playing;
        break;
      case 'seek':
        if (this.player) {
          // Where a seek lands is known once its first block is rendered: reported then.
          this.player.seek(message.seconds);
          this.reportAtOnce = true;
        }
        break;
      case 'gain':
        if (this.player) this.player.setGain(message.decibels, message.rampMs ?? 0);
        break;
      case 'mute':
        if (this.player) this.player.setMuted(message.channel, message.muted);
        break;
      default:
        break;
    }
  }

  // `immediate`: for the page to show at once (a load, a seek); otherwise when the block
  // rendered now (at the context's currentTime) is heard.
  report(immediate = false) {
    const position = this.player.position();
    position.type = 'position';
    position.contextTime = currentTime;
    position.immediate = immediate;
    position.levels = this.player.levels();
    position.playing = this.playing;
    this.port.postMessage(position);
  }

  process(inputs, outputs) {
    const output = outputs[0];
    if (!this.player || !this.playing || output.length === 0) return true;
    const frames = output[0].length;
    const frameData = this.player.renderFloat32View(frames);
    const left = output[0];
    const right = output.length > 1 ? output[1] : null;
    for (let i = 0; i < frames; i++) {
      left[i] = frameData[2 * i];
      if (right) right[i] = frameData[2 * i + 1];
    }
    this.framesToReport -= frames;
    if (this.reportAtOnce) {
      this.reportAtOnce = false;
      this.report(true);
    } else if (this.framesToReport <= 0) {
      this.framesToReport += sampleRate / REPORTS_PER_SECOND;
      this.report();
    }
    return true;
  }
}

registerProcessor('xmplayer', XmPlayerProcessor);
