#pragma once

// Sets the organisation and application names that fix where the app keeps its files.
void setApplicationIdentity();
