// Abertura de um certificado A1 (PKCS#12) com a senha, pelo OpenSSL: a senha errada ou o
// arquivo estragado falham como na biblioteca nativa, e os dados devolvidos são os do próprio
// certificado (série, titular, CNPJ do titular, validade e emissor).
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <ctime>

#include "tools/acbr_simulado/nucleo.hpp"

namespace acbr_simulado {

namespace {
std::string nome_comum(X509_NAME* nome) {
  char b[512] = {};
  int n = X509_NAME_get_text_by_NID(nome, NID_commonName, b, sizeof b);
  return n > 0 ? std::string(b, static_cast<size_t>(n)) : std::string();
}
}  // namespace

bool abrir_certificado(const std::string& caminho, const std::string& senha, DadosCertificado& d,
                       std::string& erro) {
  bool ok = false;
  std::string bytes = ler_arquivo(caminho, &ok);
  if (!ok) {
    erro = "Arquivo do certificado não encontrado: " + caminho;
    return false;
  }
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
  BIO_free(bio);
  if (!p12) {
    ERR_clear_error();
    erro = "Arquivo do certificado inválido (não é PKCS#12).";
    return false;
  }
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* cadeia = nullptr;
  int aberto = PKCS12_parse(p12, senha.c_str(), &chave, &cert, &cadeia);
  PKCS12_free(p12);
  ERR_clear_error();
  if (!aberto || !cert) {
    EVP_PKEY_free(chave);
    X509_free(cert);
    sk_X509_pop_free(cadeia, X509_free);
    erro = "Falha ao abrir o certificado: senha inválida ou arquivo corrompido.";
    return false;
  }
  BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(cert), nullptr);
  char* hex = BN_bn2hex(bn);
  d.serie = hex ? hex : "";
  OPENSSL_free(hex);
  BN_free(bn);
  // No padrão ICP-Brasil o nome comum do titular é "RAZÃO SOCIAL:CNPJ".
  std::string cn = nome_comum(X509_get_subject_name(cert));
  size_t dois_pontos = cn.rfind(':');
  if (dois_pontos != std::string::npos && digitos(cn.substr(dois_pontos + 1)).size() == 14) {
    d.titular = cn.substr(0, dois_pontos);
    d.cnpj = digitos(cn.substr(dois_pontos + 1));
  } else {
    d.titular = cn;
    d.cnpj.clear();
  }
  d.emissor = nome_comum(X509_get_issuer_name(cert));
  std::tm tm{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) == 1) {
    char b[16];
    std::strftime(b, sizeof b, "%d/%m/%Y", &tm);
    d.validade = b;
  }
  EVP_PKEY_free(chave);
  X509_free(cert);
  sk_X509_pop_free(cadeia, X509_free);
  return true;
}

}  // namespace acbr_simulado
