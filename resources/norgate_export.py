"""Export Norgate Data into a folder in Quillmar's import format.

Run it on Windows while Norgate Data Updater runs, with Norgate's Python package installed
(``pip install norgatedata``):

    python norgate_export.py "D:\\Shared\\Norgate US" --database "US Equities" --database "US Equities Delisted"

It writes securities.csv, tickers.csv, bars.csv and actions.csv into the folder. Prices are written
as traded (unadjusted); splits and dividends go into actions.csv, so Quillmar applies them as of
each bar. Then, on the Mac or Linux side, choose Import > CSV Folder... in the Data Library window
and pick the folder.
"""

import argparse
import csv
import datetime
import fractions
import math
import os
import sys

SECURITIES_COLUMNS = ["id", "name", "kind", "exchange", "currency", "sector", "industry", "delisted", "delist_reason"]
TICKERS_COLUMNS = ["id", "ticker", "from", "to"]
BARS_COLUMNS = ["id", "date", "open", "high", "low", "close", "volume"]
ACTIONS_COLUMNS = ["id", "date", "kind", "num", "den", "amount", "cash"]


# ---- Writing the import format (no vendor calls below this line until the reading part) ----

def day_text(value):
    """An ISO day from a date, a datetime or a pandas timestamp."""
    if value is None:
        return ""
    if hasattr(value, "date") and callable(value.date):
        value = value.date()
    if isinstance(value, datetime.date):
        return value.isoformat()
    return str(value)[:10]


def number_text(value):
    """A plain decimal without exponent; empty for a missing or non-finite value."""
    if value is None:
        return ""
    value = float(value)
    if not math.isfinite(value):
        return ""
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def split_fraction(ratio):
    """A split ratio (new shares per old share) as whole numbers num and den, or None."""
    if ratio is None or not math.isfinite(float(ratio)) or float(ratio) <= 0:
        return None
    f = fractions.Fraction(float(ratio)).limit_denominator(1000)
    if f.numerator <= 0 or f.numerator == f.denominator:
        return None
    return f.numerator, f.denominator


class ExportWriter:
    """Writes the four files. Files are written under temporary names and renamed at the end, so an
    interrupted export leaves no half-written folder that looks complete."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.files = {}
        self.writers = {}
        for name, columns in (("securities.csv", SECURITIES_COLUMNS), ("tickers.csv", TICKERS_COLUMNS),
                              ("bars.csv", BARS_COLUMNS), ("actions.csv", ACTIONS_COLUMNS)):
            handle = open(os.path.join(folder, name + ".part"), "w", newline="", encoding="utf-8")
            self.files[name] = handle
            self.writers[name] = csv.writer(handle, lineterminator="\n")
            self.writers[name].writerow(columns)
        self.securities = 0
        self.bars = 0

    def security(self, sid, name, kind, exchange, currency, sector, industry, delisted, delist_reason):
        self.writers["securities.csv"].writerow(
            [sid, name or "", kind, exchange or "", currency or "", sector or "", industry or "",
             day_text(delisted), delist_reason or ""])
        self.securities += 1

    def ticker(self, sid, ticker, first, last):
        self.writers["tickers.csv"].writerow([sid, ticker, day_text(first), day_text(last)])

    def bar(self, sid, day, open_, high, low, close, volume):
        cells = [number_text(v) for v in (open_, high, low, close)]
        if "" in cells:
            return
        self.writers["bars.csv"].writerow([sid, day_text(day)] + cells + [number_text(volume or 0)])
        self.bars += 1

    def split(self, sid, day, ratio):
        f = split_fraction(ratio)
        if f:
            self.writers["actions.csv"].writerow([sid, day_text(day), "SPLIT", f[0], f[1], "", ""])

    def dividend(self, sid, day, amount):
        if amount is not None and math.isfinite(float(amount)) and float(amount) > 0:
            self.writers["actions.csv"].writerow([sid, day_text(day), "DIVIDEND", "", "", number_text(amount), ""])

    def close(self):
        for name, handle in self.files.items():
            handle.close()
            os.replace(os.path.join(self.folder, name + ".part"), os.path.join(self.folder, name))

    def abandon(self):
        for name, handle in self.files.items():
            handle.close()
            try:
                os.remove(os.path.join(self.folder, name + ".part"))
            except OSError:
                pass


# ---- Reading Norgate Data ----

KINDS = {"etf": "ETF", "equity": "STOCK", "stock": "STOCK", "index": "INDEX"}


def security_kind(nd, symbol):
    try:
        subtype = (nd.subtype1(symbol) or "").strip().lower()
    except Exception:
        subtype = ""
    return KINDS.get(subtype, "STOCK")


def optional_call(function, *args):
    try:
        return function(*args)
    except Exception:
        return None


def export(nd, folder, databases, log=print):
    writer = ExportWriter(folder)
    try:
        seen = set()
        for database in databases:
            symbols = nd.database_symbols(database)
            log("%s: %d securities" % (database, len(symbols)))
            for symbol in symbols:
                sid = nd.assetid(symbol)
                if sid in seen:
                    continue
                seen.add(sid)
                frame = nd.price_timeseries(
                    symbol,
                    stock_price_adjustment_setting=nd.StockPriceAdjustmentType.NONE,
                    padding_setting=nd.PaddingType.NONE,
                    timeseriesformat="pandas-dataframe")
                if frame is None or len(frame) == 0:
                    continue
                first_day = frame.index[0]
                last_day = frame.index[-1]
                delisted = optional_call(nd.last_quoted_date, symbol) if "Delisted" in database else None
                writer.security(sid, optional_call(nd.security_name, symbol), security_kind(nd, symbol),
                                optional_call(nd.exchange_name, symbol), optional_call(nd.currency, symbol) or "USD",
                                optional_call(nd.classification_at_level, symbol, "GICS", "Name", 1),
                                optional_call(nd.classification_at_level, symbol, "GICS", "Name", 3),
                                delisted, "delisted" if delisted else "")
                ticker = symbol.split("-")[0]
                writer.ticker(sid, ticker, first_day, None if not delisted else last_day)
                for day, row in frame.iterrows():
                    writer.bar(sid, day, row.get("Open"), row.get("High"), row.get("Low"), row.get("Close"),
                               row.get("Volume"))
                    dividend = row.get("Dividend")
                    if dividend:
                        writer.dividend(sid, day, dividend)
                events = optional_call(nd.capital_event_timeseries, symbol, "pandas-dataframe")
                if events is not None:
                    for day, row in events.iterrows():
                        factor = row.get("Capital Event")
                        if factor and float(factor) != 1.0:
                            writer.split(sid, day, 1.0 / float(factor))
        writer.close()
    except BaseException:
        writer.abandon()
        raise
    log("Wrote %d securities and %d bars to %s" % (writer.securities, writer.bars, folder))
    return writer.securities, writer.bars


def main(argv=None):
    parser = argparse.ArgumentParser(description="Export Norgate Data in Quillmar's import format.")
    parser.add_argument("folder", help="the folder to write securities.csv, tickers.csv, bars.csv and actions.csv into")
    parser.add_argument("--database", action="append",
                        help="a Norgate database to export; repeat for several (default: US Equities)")
    args = parser.parse_args(argv)
    try:
        import norgatedata
    except ImportError:
        sys.exit("Norgate's Python package isn't installed: run  pip install norgatedata  and try again.")
    export(norgatedata, args.folder, args.database or ["US Equities"])


if __name__ == "__main__":
    main()
