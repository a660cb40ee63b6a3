// Sound and picture on the ScriptProcessorNode's path (plain http from the network): see
// ../timing.mjs.
import {timingCheck} from '../timing.mjs';

timingCheck('script');
