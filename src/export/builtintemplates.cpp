// The document templates that come with the program. They are template files
// like a user's own, read by the same parser; percent signs in their CSS are
// written %% and CSS at-rules @@, as in any template.
#include <array>

#include "doctemplate.h"

namespace qnlv::exportdoc {
namespace {

// Grouped by %VL%: the header writes the page up to <main>, and each group adds a section with a
// table of its own. The group-header opens that table, the item writes one row, and the
// group-footer closes it with the group's totals. The footer closes <main> and the page. Each %%,
// as in 100%%, pairs with itself and so leaves no delimiter open. The @@media line reaches the
// page as @media, because the parser drops one @. Owner spans left empty disappear through the
// :empty rule, and an empty label shows "(no label)". In each footer row, colspan="5" spans No to
// Year, so %GDF% and %GLM% fall under Time and MB.
constexpr std::string_view kHtml = R"tmpl(@name html
@extension html
@escape html
@group %VL%
@header
<!DOCTYPE html>
<html lang="%DL,T%">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%CatalogueTitle,T%</title>
<style>
body { font-family: "DejaVu Sans", "Segoe UI", Arial, sans-serif; font-size: 10pt; color: #111; background: #fff; margin: 2em; }
h1 { font-size: 170%%; color: #000080; margin: 0 0 .3em; }
h2 { font-size: 125%%; color: #000080; margin: 1.6em 0 .4em; break-after: avoid; }
h2 .label:empty::after { content: "(no label)"; font-style: italic; }
.owner { display: flex; flex-wrap: wrap; gap: .2em 1.4em; font-style: normal; color: #333; }
.owner span:empty { display: none; }
.owner span[data-label]::before { content: attr(data-label) " "; color: #666; }
.summary { color: #333; margin: .6em 0 0; }
table { border-collapse: collapse; width: 100%%; }
th, td { text-align: left; vertical-align: top; padding: .2em .6em .2em 0; border-bottom: 1px solid #ddd; overflow-wrap: anywhere; }
table.songs { table-layout: fixed; }
.songs .no { width: 3.5em; }
.songs .artist { width: 21%%; }
.songs .title { width: 24%%; }
.songs .album { width: 18%%; }
.songs .year { width: 3.5em; }
.songs .time { width: 5em; }
.songs .mb { width: 4.5em; }
thead th { border-bottom: 2px solid #000080; white-space: nowrap; }
tfoot td { font-weight: bold; border-top: 2px solid #000080; border-bottom: none; }
.n { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
td.file { color: #555; }
tbody tr:nth-child(even) { background: #f4f6fb; }
tr { break-inside: avoid; }
footer { margin-top: 2em; }
footer table { width: auto; }
footer th { padding-right: 2em; }
.made { color: #666; font-size: 90%%; margin-top: 1em; }
@@media print {
  body { margin: 0; font-size: 8.5pt; }
  thead { display: table-header-group; }
  tbody tr:nth-child(even) { background: none; }
}
</style>
</head>
<body>
<header>
<h1>%CatalogueTitle,T%</h1>
<address class="owner"><span>%OwnerName,T%</span><span>%OwnerAddress,T%</span><span>%OwnerZIP,T%</span><span>%OwnerCity,T%</span><span>%OwnerCountry,T%</span><span data-label="Phone">%OwnerPhone,T%</span><span data-label="Fax">%OwnerFax,T%</span><span data-label="E-mail">%OwnerEMail,T%</span><span data-label="Web">%OwnerWEB,T%</span></address>
<p class="summary">%FCC,T% %FW,T% by %AC,T% %AW,T% on %GC,T% %DW,T%, playing time %DSF,T%, %LMS,T% MB</p>
</header>
<main>
@group-header
<section>
<h2>Disc <span class="label">%VL,T%</span></h2>
<table class="songs">
<thead><tr><th class="n no">No</th><th class="artist">Artist</th><th class="title">Title</th><th class="album">Album</th><th class="year">Year</th><th class="n time">Time</th><th class="n mb">MB</th><th class="file">File</th></tr></thead>
<tbody>
@item
<tr><td class="n">%N,T%</td><td>%A,T%</td><td>%T,T%</td><td>%ALB,T%</td><td>%Y,T%</td><td class="n">%DF,T%</td><td class="n">%LM,T%</td><td class="file">%FN,T%</td></tr>
@group-footer
</tbody>
<tfoot><tr><td colspan="5">Files on this disc: %GFCC,T%</td><td class="n">%GDF,T%</td><td class="n">%GLM,T%</td><td></td></tr></tfoot>
</table>
</section>
@footer
</main>
<footer>
<h2>Totals</h2>
<table>
<tr><th>Files</th><td class="n">%FCC,T%</td></tr>
<tr><th>Artists</th><td class="n">%AC,T%</td></tr>
<tr><th>Discs</th><td class="n">%GC,T%</td></tr>
<tr><th>Playing time</th><td class="n">%DSF,T%</td></tr>
<tr><th>Size</th><td class="n">%LMS,T% MB</td></tr>
</table>
<p class="made">Listed on %CDY,T%.</p>
</footer>
</body>
</html>
)tmpl";

// RFC 4180 ends records with CR LF; the template's own lines carry them.
constexpr std::string_view kCsv =
    "@name csv\n"
    "@extension csv\n"
    "@escape csv\n"
    "@header\n"
    "No,Artist,Title,Album,Year,Track,Genre,Comment,Duration (seconds),Length (bytes),"
    "Bit rate (kbit/s),Sample rate (Hz),Mode,Volume label,File name,Path,Date\r\n"
    "@item\n"
    "%N,T%,%A,T%,%T,T%,%ALB,T%,%Y,T%,%TR,T%,%G,T%,%CMNT,T%,%D,T%,%L,T%,%BR,T%,%SR,T%,%M,T%,"
    "%VL,T%,%FN,T%,%FP,T%,%FDI,T%\r\n";

// Fixed columns for a mail or a printer: 78 characters wide.
constexpr std::string_view kText = R"tmpl(@name text
@extension txt
@escape text
@group %VL%
@header
%CatalogueTitle,T%
%FCC,T% %FW,T% on %GC,T% %DW,T%, %DSF,T%, %LMS,T% MB
@group-header

Disc %GLB,T%

  No  Artist                       Title                          Time      MB
------------------------------------------------------------------------------
@item
%N,R,4%  %A,L,28% %T,L,28% %DF,R,6% %LM,R,7%
@group-footer
------------------------------------------------------------------------------
%GFCC,R,4%  %GFW,L,5% on %GLB,L,47%%GDF,R,8% %GLM,R,7%
@footer

Total: %FCC,T% %FW,T% on %GC,T% %DW,T%, %DSF,T%, %LMS,T% MB
)tmpl";

// These names are what templateChoices offers and what loadTemplate matches, in this order.
// loadTemplate also passes each one as the default name, which the text's own @name then replaces;
// here each name equals its text's @name, so the loaded name stays the same. Built-ins are listed
// before any user file, so a user file that takes one of these names is never offered.
constexpr std::array<TBuiltinTemplate, 3> kBuiltins = {{
    {"html", kHtml},
    {"csv", kCsv},
    {"text", kText},
}};

} // namespace

// The span views a static array, so the span and the string_views in it stay valid for the whole
// run. Nothing is parsed here: a built-in text is parsed only when loadTemplate picks it.
std::span<const TBuiltinTemplate> builtinTemplates()
{
    return kBuiltins;
}

} // namespace qnlv::exportdoc
