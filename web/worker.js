// The animation's worker: runs the WebAssembly module off the page's main thread and hands the
// page its frames (as they are drawn), its text (what the program writes), its PNG files and
// its GIF files.
'use strict';

let answer;
try {
  importScripts('dotsphere.js');
  answer = dotsphereAnswers((message, transfer) => postMessage(message, transfer));
} catch {
  // The page finds out why and says so.
  answer = () => postMessage({type: 'failed', part: 'dotsphere.js'});
}
onmessage = ({data}) => answer(data);
