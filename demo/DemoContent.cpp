/*
 * Builds every reply of the demo service once and keeps each one in one of two maps for lookup.
 * The constructor reads JSON descriptions from Qt resources, renders HTML pages from a shared
 * template, draws pictures, packs the banner archive and signs the update, storing each result
 * under its path through add. Routes listed in kIdRoutes are stored as path + "?" + id. find
 * rebuilds that key from the request's query and falls back to a per-route reply for ids it does
 * not know. Load order matters, because add overwrites an earlier reply stored under the same
 * path.
 */
#include "demo/DemoContent.h"

#include "app/UpdateInstall.h"
#include "demo/DemoUpdate.h"
#include "demo/PageRenderer.h"
#include "demo/Pictures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>
#include <zip.h>

#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

// Resources of a static library are registered explicitly; outside any namespace.
static void initDemoResources()
{
    Q_INIT_RESOURCE(content);
}

namespace demo {

void registerDemoResources()
{
    // call_once registers the resources a single time, even when both the constructor and the key
    // loader call this, or when several threads do.
    static std::once_flag once;
    std::call_once(once, initDemoResources);
}

namespace {

using nlohmann::json;

constexpr const char *kJson = "application/json; charset=utf-8";
constexpr const char *kHtml = "text/html; charset=utf-8";

// Routes whose reply depends on one query value, and the key of that value.
constexpr std::pair<std::string_view, std::string_view> kIdRoutes[] = {
    {"/port/GetVelKorinType", "VelkTypeId"},
    {"/port/GetVelKorinManualType", "VelkTypeId"},
    {"/port/GetVelkCountTitleList", "CountTypeId"},
    {"/port/GetVelkCountList", "CountTypeId"},
    {"/VelKorinMarket/VelKorinMarketIndex", "VelkTypeId"},
};

// Reads a Qt resource (a ":/" path) whole, as bytes. A missing resource throws, which stops the
// content from being built.
std::string readResource(const char *name)
{
    QFile file(QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing demo content ") + name);
    return file.readAll().toStdString();
}

json readJson(const char *name)
{
    return json::parse(readResource(name));
}

std::string idKey(std::string_view path, std::string_view id)
{
    // Builds the key of an id route's reply: path "/port/GetVelkCountList" and id "7" give
    // "/port/GetVelkCountList?7".
    return std::string(path) + "?" + std::string(id);
}

// Category items as the client sees them: our own "page" member stays in the content.
json stripPages(json items)
{
    // Works on its own copy and recurses into "children", so the member is removed at every depth.
    for (auto &item : items) {
        item.erase("page");
        if (item.contains("children"))
            item["children"] = stripPages(item["children"]);
    }
    return items;
}

template <typename Visit>
void forEachItem(const json &items, Visit &&visit)
{
    for (const auto &item : items) {
        visit(item);
        if (item.contains("children"))
            forEachItem(item["children"], visit);
    }
}

std::string idText(const json &item)
{
    // Ids must be JSON integers; at and get throw otherwise, for example for a quoted "7".
    return std::to_string(item.at("id").get<int>());
}

// Packs files into a zip archive held in memory. zip_source_keep keeps the source alive after the
// archive is closed or discarded, so finish can read it back; the destructor frees it.
class ZipWriter {
public:
    ZipWriter()
    {
        zip_error_init(&m_error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &m_error);
        m_archive = m_source ? zip_open_from_source(m_source, ZIP_TRUNCATE, &m_error) : nullptr;
        if (!m_archive)
            throw std::runtime_error("cannot create the advertisement archive");
        zip_source_keep(m_source);
    }
    ~ZipWriter()
    {
        if (m_archive)
            zip_discard(m_archive);
        zip_source_free(m_source);
        zip_error_fini(&m_error);
    }
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // The data must stay alive until finish().
    void add(const std::string &name, const std::string &data)
    {
        // The buffer source refers to data without copying it, hence the rule above. When
        // zip_file_add fails, the entry is still ours and is freed here. The attributes set below
        // put Unix mode 0100644, a regular file readable by all and writable by its owner, in the
        // upper 16 bits.
        zip_source_t *entry = zip_source_buffer(m_archive, data.data(), data.size(), 0);
        const zip_int64_t index = entry ? zip_file_add(m_archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(entry);
            throw std::runtime_error("cannot add " + name + " to the advertisement archive");
        }
        // Plain readable files, whatever the unpacking side does with the stored attributes.
        zip_file_set_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         0100644u << 16);
    }

    std::string finish()
    {
        // zip_close writes the archive into the source. m_archive is cleared only on success, so a
        // failed close is still discarded by the destructor.
        if (zip_close(m_archive) != 0)
            throw std::runtime_error("cannot pack the advertisement archive");
        m_archive = nullptr;
        std::string bytes;
        // The source is reopened and read back in 16 KiB chunks until zip_source_read returns 0 at
        // the end or a negative value on error.
        if (zip_source_open(m_source) != 0)
            throw std::runtime_error("cannot read the advertisement archive");
        char chunk[16384];
        zip_int64_t n;
        while ((n = zip_source_read(m_source, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<size_t>(n));
        zip_source_close(m_source);
        return bytes;
    }

private:
    zip_error_t m_error;
    zip_source_t *m_source = nullptr;
    zip_t *m_archive = nullptr;
};

} // namespace

DemoContent::DemoContent(const std::string &baseUrl, bool newerVersion)
    : m_baseUrl(baseUrl)
{
    // Resources must be registered before the first readResource.
    registerDemoResources();
    m_pageTemplate = readResource(":/demo/page.html");
    // Order matters: loadService stores a Version.XML that loadUpdate replaces when newerVersion
    // is set, so loadUpdate must stay last.
    loadService();
    loadCategoryModule(":/demo/weight.json", "/port/GetVelKorinTypeList", "/port/GetVelKorinType",
                       "/Content/VelKorinWeb/", "/AD/WeightIndex.html");
    loadCategoryModule(":/demo/book.json", "/port/GetVelKorinManualTypeList", "/port/GetVelKorinManualType",
                       "/Content/VelKorinManualWeb/", "/AD/BookIndex.html");
    loadPriceModule();
    loadCalcModule();
    loadUpdate(newerVersion);
}

const Resource *DemoContent::find(const std::string &path, const Query &query) const
{
    // On an id route the query value picks the reply, and a request without that key looks up the
    // empty id. For example, "/port/GetVelKorinType" with VelkTypeId=3 finds
    // "/port/GetVelKorinType?3" when item 3 has a page. Otherwise it gets the route's m_unknownId
    // reply. "/VelKorinMarket/VelKorinMarketIndex" has no such reply, so it gets nullptr.
    for (const auto &[route, key] : kIdRoutes) {
        if (route != path)
            continue;
        const auto value = query.find(std::string(key));
        const auto found = m_resources.find(idKey(route, value == query.end() ? "" : value->second));
        if (found != m_resources.end())
            return &found->second;
        const auto fallback = m_unknownId.find(path);
        return fallback == m_unknownId.end() ? nullptr : &fallback->second;
    }
    // Any other path is looked up as it stands, and its query is ignored.
    const auto found = m_resources.find(path);
    return found == m_resources.end() ? nullptr : &found->second;
}

void DemoContent::add(const std::string &path, const char *contentType, std::string body)
{
    m_resources[path] = Resource{contentType, std::move(body)};
}

void DemoContent::addJson(const std::string &path, const json &reply)
{
    add(path, kJson, reply.dump());
}

void DemoContent::addPage(const std::string &path, const json &page)
{
    add(path, kHtml, renderPage(m_pageTemplate, page));
}

std::string DemoContent::absolute(const std::string &address) const
{
    return address.starts_with('/') ? m_baseUrl + address : address;
}

void DemoContent::loadService()
{
    const json service = readJson(":/demo/service.json");
    addJson("/port/PortUserOnline", service.at("login"));
    addJson("/port/ExtqlSEnd", service.at("signoff"));
    addJson("/port/GetLifeMen", {{"code", "500"}, {"lifeNodeMen", service.at("modules")}});
    addJson("/port/LogionTimeSession", {{"code", 101}, {"notice", service.at("session")}});

    // Copies the list and makes each element's "Url" absolute. An element without "Url" gets one
    // built from "", which stays "".
    auto withAddresses = [this](json list) {
        for (auto &element : list)
            element["Url"] = absolute(element.value("Url", ""));
        return list;
    };
    addJson("/port/GetAdTextList", {{"code", "4000"}, {"AdTextList", withAddresses(service.at("adText"))}});
    addJson("/port/GetPNoticeList", {{"code", "4000"}, {"NoticeList", withAddresses(service.at("notices"))}});
    // The single popup object is wrapped in a one-element array.
    addJson("/port/GetAdFalshList", {{"code", "4000"}, {"AdFalshList", json::array({service.at("popup")})}});

    const json pages = readJson(":/demo/pages.json");
    addPage("/AD/PopupAD.html", pages.at("PopupAD"));
    addPage("/Futures/FuturesIndex", pages.at("Futures"));
    addPage("/Index.html", pages.at("Home"));
    addPage("/description.html", pages.at("Help"));
    addPage("/Reg/RegisterFeedback", pages.at("Feedback"));

    add("/Update/Version.XML", "text/xml; charset=utf-8", readResource(":/demo/Version.XML"));
    buildAdArchive(service.at("banners"));
}

void DemoContent::loadCategoryModule(const char *file, const std::string &listPath, const std::string &pagePath,
                                     const std::string &detailFolder, const std::string &indexPath)
{
    const json module = readJson(file);
    // The tree sent to the client has its "page" members stripped. The full tree is walked below
    // to find which items have pages.
    addJson(listPath, {{"code", "500"}, {"VelKorinTypeList", stripPages(module.at("tree"))}});
    addPage(indexPath, module.at("index"));
    // Ids without a page, and ids missing from the tree, get code 101 with an empty velkText.
    m_unknownId[pagePath] = Resource{kJson, json{{"code", 101}, {"velkText", ""}}.dump()};

    const json &pages = module.at("pages");
    forEachItem(module.at("tree"), [&](const json &item) {
        if (!item.contains("page"))
            return;
        // Each item with a page gets a JSON reply naming the page, plus the rendered page itself
        // under detailFolder. The name must also be a key of "pages", or at throws.
        const std::string name = item["page"].get<std::string>();
        addJson(idKey(pagePath, idText(item)), {{"code", 100}, {"velkText", name}});
        addPage(detailFolder + name + ".html", pages.at(name));
    });
}

void DemoContent::loadPriceModule()
{
    const json module = readJson(":/demo/price.json");
    addJson("/VelKorinMarket/GetVelKorinMarketTypeList", {{"code", "500"}, {"VelKorinTypeList", module.at("tree")}});
    addPage("/AD/PriceIndex.html", module.at("index"));
    // Each key of "markets" gets a rendered page under the id route's key. Unknown ids have no
    // fallback reply.
    for (const auto &[id, page] : module.at("markets").items())
        addPage(idKey("/VelKorinMarket/VelKorinMarketIndex", id), page);
}

void DemoContent::loadCalcModule()
{
    const json module = readJson(":/demo/calc.json");
    addJson("/port/GetVelkCountTypeList", {{"code", "500"}, {"VelkCountTypeList", module.at("tree")}});
    addPage("/AD/VelkCalcIndex.html", module.at("index"));

    // Both table routes share one "501" reply for ids that are not keys of "tables".
    const std::string noTable = json{{"code", "501"}}.dump();
    m_unknownId["/port/GetVelkCountTitleList"] = Resource{kJson, noTable};
    m_unknownId["/port/GetVelkCountList"] = Resource{kJson, noTable};
    for (const auto &[id, table] : module.at("tables").items()) {
        addJson(idKey("/port/GetVelkCountTitleList", id), {{"code", "500"}, {"VelkCountTitleList", table.at("titles")}});
        addJson(idKey("/port/GetVelkCountList", id), {{"code", "500"}, {"VelkCountList", table.at("rows")}});
    }
    for (const auto &picture : module.at("pictures")) {
        const QByteArray jpeg = drawIllustration(QString::fromStdString(picture.at("kind").get<std::string>()),
                                                 QString::fromStdString(picture.at("caption").get<std::string>()));
        add("/CountImg/" + picture.at("file").get<std::string>() + ".jpg", "image/jpeg", jpeg.toStdString());
    }
}

void DemoContent::buildAdArchive(const json &banners)
{
    // The config lists one ADList element per banner, with CRLF line ends. The name and the
    // absolute url are escaped for use inside quoted attributes.
    std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADConfig>\r\n";
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto &banner : banners) {
        const std::string name = banner.at("name").get<std::string>();
        config += "  <ADList Name=\"" + escapeHtml(name) + "\" Url=\"" +
                  escapeHtml(absolute(banner.at("url").get<std::string>())) + "\"/>\r\n";
        const auto text = [&](const char *key) { return QString::fromStdString(banner.at(key).get<std::string>()); };
        entries.emplace_back(name + ".png", drawBanner(text("title"), text("text"), text("from"), text("to")).toStdString());
    }
    config += "</ADConfig>\r\n";
    // Inserted at the front, so ADConfig.XML becomes the archive's first entry.
    entries.emplace(entries.begin(), "ADConfig.XML", config);

    // entries outlives zip until finish returns, as ZipWriter::add requires.
    ZipWriter zip;
    for (const auto &[name, data] : entries)
        zip.add(name, data);
    add("/AD/TopAD.zip", "application/zip", zip.finish());
}

// The signed demo update is always there; the version file announces it only when asked,
// since installing it replaces the program that is running. Its signature covers the
// version that file announces.
void DemoContent::loadUpdate(bool newerVersion)
{
    const std::string program = readResource(":/demo/VelkorinNew.sh");
    const std::string announcing = readResource(":/demo/VersionNew.XML");
    QXmlStreamReader xml(QByteArray::fromStdString(announcing));
    // The first call enters the root element and the second its first child, whose "version"
    // attribute is read. A missing attribute gives an empty version.
    if (!xml.readNextStartElement() || !xml.readNextStartElement())
        throw std::runtime_error("demo content VersionNew.XML has no release element");
    const QByteArray version = xml.attributes().value(QLatin1String("version")).toUtf8();
    // The signature covers the announced version together with the SHA-256 of the program's bytes,
    // combined by UpdateInstall::SignedMessage.
    const QByteArray sha256 =
        QCryptographicHash::hash(QByteArray::fromStdString(program), QCryptographicHash::Sha256);
    add("/Update/VelkorinNew.exe", "application/octet-stream", program);
    add("/Update/VelkorinNew.exe.sig", "application/octet-stream",
        signWithDemoKey(UpdateInstall::SignedMessage(version, sha256).toStdString()));
    if (newerVersion)
        add("/Update/Version.XML", "text/xml; charset=utf-8", announcing);
}

} // namespace demo
