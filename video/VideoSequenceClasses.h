// The video sequencers' entries in the sequence facade's class table, and the program's GPU
// device manager as the JPEG sequencers reach it. Programs and tests that open or create video
// sequences through YSequence, or JPEG sequences on a GPU device, call this once at start-up
// (later calls do nothing new).
#pragma once

void RegisterVideoSequenceClasses();
