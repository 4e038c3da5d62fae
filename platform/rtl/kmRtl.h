#pragma once
// The run-time conversions in one include: format settings, numbers, currency, dates, Format.
#include "kmRtlCurrency.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlErrors.h"
#include "kmRtlFloat.h"
#include "kmRtlFormat.h"
#include "kmRtlSettings.h"
