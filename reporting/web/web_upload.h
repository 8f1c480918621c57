// Plain web delivery of report files: a multipart POST over HTTP or HTTPS and
// an FTP store, each on a connection of its own that ends with the call, and
// the process-wide upload proxy the driver sets before each upload.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reporting/web/internet.h"

namespace reporting {

// Stage 0 = about to connect, 1 = connected, 2 = a block was written.
using TUploadProgress = std::function<void(std::uint8_t stage, std::uint64_t total, std::uint64_t done)>;

// The result of an HTTP status that is no number.
inline constexpr int kUploadStatusNotNumber = 2147483647;

// An empty host: no proxy.
void SetUploadProxy(const std::string& host, std::uint16_t port);
void SetUploadProxyLogin(const std::string& user, const std::string& password);
// Empties the three settings (what finalisation does).
void ClearUploadProxy();
std::string UploadProxy();

// The multipart body: the extra fields ("name=value"), then one part
// "vn_upload_file_<n>" per existing file (missing files keep their index), then
// the closing delimiter.
std::string BuildUploadBody(const std::string& boundary, const std::vector<std::string>& files,
                            const std::vector<std::string>& displayNames, const std::vector<std::string>& extraFields);

// 0; -1 when the internet library cannot be used; the error code of a failed
// call; the HTTP status when it is not 200 (its text in errorText); or
// kUploadStatusNotNumber.
int UploadByHttp(const std::string& host, const std::string& path, const std::string& user,
                 const std::string& password, std::uint16_t port, bool secure, const std::vector<std::string>& files,
                 const std::vector<std::string>& displayNames, const std::vector<std::string>& extraFields,
                 const TUploadProgress& progress, std::string& errorText, const TWebTransport& transport = {});

// 0 (also for an empty list); -1 when the internet library cannot be used; else
// the error code of the failed call with its text.
int UploadByFtp(const std::string& host, const std::string& folder, const std::string& user,
                const std::string& password, std::uint16_t port, const std::vector<std::string>& displayNames,
                const std::vector<std::string>& files, const TUploadProgress& progress, std::string& errorText,
                const TWebTransport& transport = {});

}  // namespace reporting
