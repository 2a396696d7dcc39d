# Two mends to the LV2 description JUCE 7.0.5 writes (dsp.ttl).
#
# The maker's address goes out as foaf:mbox <contact@...>, which RDF reads as
# a path relative to the bundle; an mbox is a mailto: address.
#
# JUCE 7.0.5 describes an enumerated LV2 parameter with plain default, minimum
# and maximum but normalised (0..1) scale points, so hosts would offer choices
# outside the parameter's range and pick the wrong step. This rewrites each
# scale point's value onto the plain scale of the parameter it belongs to;
# between whole-number ends the points are whole numbers (JUCE writes the
# normalised values to six digits only).
function plain (normalised,    value) {
    value = minimum + normalised * (maximum - minimum)
    return (minimum == int (minimum) && maximum == int (maximum)) ? int (value + 0.5) : value
}
$1 == "lv2:minimum" { minimum = $2 + 0 }
$1 == "lv2:maximum" { maximum = $2 + 0 }
$1 == "rdf:value" { sub (/rdf:value [^ ;]+/, "rdf:value " plain($2 + 0)) }
$1 == "foaf:mbox" && $2 !~ /^<mailto:/ { sub (/foaf:mbox </, "foaf:mbox <mailto:") }
{ print }
