// Sound and picture on the AudioWorklet's path on a slow phone (the CPU four times slower): the
// five starts agree, every one, and the music has caught up eight seconds on. See ../timing.mjs.
import {timingCheck} from '../timing.mjs';

timingCheck('worklet', {throttle: 4});
