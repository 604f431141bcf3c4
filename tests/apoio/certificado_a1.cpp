// Certificado A1 provisório dos testes (ver certificado_a1.hpp).
#include "tests/apoio/certificado_a1.hpp"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace apoio {

// Builds a throwaway certificate for tests: a new P-256 key, an X.509 certificate signed with that
// same key, and both packed into a password-protected PKCS#12 file. The issuer name differs from
// the subject, although no separate issuer key exists.
void gerar_certificado_a1(const std::filesystem::path& arquivo, const std::string& senha,
                          const std::string& nome_comum, int dias_validade) {
  EVP_PKEY* chave = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!chave || !cert) throw std::runtime_error("OpenSSL: falha ao gerar a chave");
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x5A17);
  X509_gmtime_adj(X509_getm_notBefore(cert), -30L * 86400);
  // Validity starts 30 days back, so a negative `dias_validade` such as -1 gives an already
  // expired certificate whose dates are still in order.
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(dias_validade) * 86400);
  X509_set_pubkey(cert, chave);
  X509_NAME* nome = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome_comum.c_str()),
                             -1, -1, 0);
  X509_NAME* emissor = X509_NAME_new();
  X509_NAME_add_entry_by_txt(emissor, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("AC TESTE QUELTA"),
                             -1, -1, 0);
  X509_set_issuer_name(cert, emissor);
  // The certificate keeps its own copy of the name, so this one is freed here.
  X509_NAME_free(emissor);
  X509_sign(cert, chave, EVP_sha256());
  PKCS12* p12 = PKCS12_create(senha.c_str(), "a1", chave, cert, nullptr, 0, 0, 0, 0, 0);
  if (!p12) throw std::runtime_error("OpenSSL: falha ao montar o PKCS#12");
  // The first call only measures; the second writes and advances `p`, so the file is written from
  // `der.data()`.
  int n = i2d_PKCS12(p12, nullptr);
  std::vector<unsigned char> der(static_cast<size_t>(n));
  unsigned char* p = der.data();
  i2d_PKCS12(p12, &p);
  std::ofstream(arquivo, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), n);
  PKCS12_free(p12);
  X509_free(cert);
  EVP_PKEY_free(chave);
}

}  // namespace apoio
