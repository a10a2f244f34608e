// The video sequencers' entries in the sequence facade's class table. Programs and tests that
// open or create video sequences through YSequence call this once at start-up (later calls do
// nothing new).
#pragma once

void RegisterVideoSequenceClasses();
