#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>

namespace demo {

// Registers the demo's resources (sample content, pictures, the demo key) once.
void registerDemoResources();

struct Resource {
    std::string contentType;
    std::string body;
};

// Every reply of the demo service, built once at start-up for the service's base
// address (pictures drawn, archive packed, pages rendered), then only read, so that the
// server's threads can share it. Needs a QGuiApplication while it is built.
class DemoContent {
public:
    using Query = std::multimap<std::string, std::string>;

    // newerVersion: the version file announces the signed demo update (4.3).
    explicit DemoContent(const std::string &baseUrl, bool newerVersion = false);

    // The reply for a path and its query; nullptr for an unknown path.
    const Resource *find(const std::string &path, const Query &query) const;

private:
    void add(const std::string &path, const char *contentType, std::string body);
    void addJson(const std::string &path, const nlohmann::json &reply);
    void addPage(const std::string &path, const nlohmann::json &page);
    std::string absolute(const std::string &address) const;

    void loadService();
    void loadCategoryModule(const char *file, const std::string &listPath, const std::string &pagePath,
                            const std::string &detailFolder, const std::string &indexPath);
    void loadPriceModule();
    void loadCalcModule();
    void buildAdArchive(const nlohmann::json &banners);
    void loadUpdate(bool newerVersion);

    std::string m_baseUrl;
    std::string m_pageTemplate;
    std::map<std::string, Resource> m_resources; // key: path, or path + "?" + id on the id routes
    std::map<std::string, Resource> m_unknownId; // reply of an id route for an id it does not know
};

} // namespace demo
