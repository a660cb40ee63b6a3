// Sound and picture on the ScriptProcessorNode's path (plain http from the network) on a slow
// phone (the CPU four times slower). See ../timing.mjs.
import {timingCheck} from '../timing.mjs';

timingCheck('script', {throttle: 4});
