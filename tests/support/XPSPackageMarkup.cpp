#include "XPSPackageMarkup.h"

std::string
RelationshipsMarkup(std::initializer_list<std::pair<std::string_view, std::string_view>> typeTargets) {
    std::string xml =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 0;
    for (const auto &[type, target] : typeTargets)
        xml += "<Relationship Id=\"R" + std::to_string(id++) + "\" Type=\"" + std::string(type) +
               "\" Target=\"" + std::string(target) + "\"/>";
    return xml + "</Relationships>";
}

std::string RootRelationships(XPSFlavor flavor, std::string_view sequence) {
    return RelationshipsMarkup({{XPSPackageBuilder::FixedRepresentationType(flavor), sequence}});
}

std::string SequenceMarkup(XPSFlavor flavor, const std::vector<std::string> &sources) {
    std::string xml =
        "<FixedDocumentSequence xmlns=\"" + std::string(XPSPackageBuilder::Namespace(flavor)) + "\">";
    for (const std::string &source : sources)
        xml += "<DocumentReference Source=\"" + source + "\"/>";
    return xml + "</FixedDocumentSequence>";
}

std::string FixedDocumentMarkup(XPSFlavor flavor, std::string_view body) {
    return "<FixedDocument xmlns=\"" + std::string(XPSPackageBuilder::Namespace(flavor)) + "\">" +
           std::string(body) + "</FixedDocument>";
}

std::string PageContentMarkup(std::string_view source, const std::vector<std::string> &targets,
                              std::string_view attributes) {
    std::string xml = "<PageContent Source=\"" + std::string(source) + "\"";
    if (!attributes.empty())
        xml += " " + std::string(attributes);
    if (targets.empty())
        return xml + "/>";
    xml += "><PageContent.LinkTargets>";
    for (const std::string &name : targets)
        xml += "<LinkTarget Name=\"" + name + "\"/>";
    return xml + "</PageContent.LinkTargets></PageContent>";
}

std::string CorePropertiesMarkup(std::string_view body) {
    return "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">" +
           std::string(body) + "</cp:coreProperties>";
}

std::string DocumentStructureMarkup(std::string_view entries) {
    return "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\">"
           "<DocumentStructure.Outline><DocumentOutline xml:lang=\"en-US\">" +
           std::string(entries) + "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>";
}

std::string XMLEscaped(std::string_view text) {
    std::string xml;
    for (char c : text) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        case '\'':
            xml += "&apos;";
            break;
        default:
            xml += c;
        }
    }
    return xml;
}
