// Sound and picture on the AudioWorklet's path (localhost): see ../timing.mjs.
import {timingCheck} from '../timing.mjs';

timingCheck('worklet');
