// Apoio dos testes de e-mail: uma autoridade certificadora provisória (OpenSSL na hora do teste)
// e um servidor SMTP de verdade (aiosmtpd, rodado pelo /usr/bin/python3) em modo claro, STARTTLS
// ou TLS desde o primeiro byte, com login e recusas; e a leitura de uma mensagem recebida pelo
// pacote email do Python.
//
//   apoio::AutoridadeTeste ca(tmp.caminho());                 // ca.pem, servidor.pem (localhost)
//   apoio::SmtpLocal smtp(tmp.caminho() / "caixa", apoio::ModoSmtp::StartTls, &ca, "u", "s");
//   ... enviar para localhost:smtp.porta() com QUELTA_CA_EXTRA=ca.ca() ...
//   nlohmann::json m = apoio::ler_email(smtp.mensagens().at(0), tmp.caminho());
//
// Só para a thread principal dos testes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace apoio {

// CA EC P-256 e um certificado de servidor para "localhost" assinado por ela, na pasta dada.
class AutoridadeTeste {
 public:
  explicit AutoridadeTeste(const std::filesystem::path& pasta);
  std::filesystem::path ca() const { return pasta_ / "ca.pem"; }
  std::filesystem::path certificado() const { return pasta_ / "servidor.pem"; }
  std::filesystem::path chave() const { return pasta_ / "servidor.key"; }

 private:
  std::filesystem::path pasta_;
};

enum class ModoSmtp { Claro, StartTls, TlsDireto };

// O servidor, de pé enquanto o objeto existir. Destinatários que começam com "recusado" e
// remetentes que começam com "bloqueado" são recusados; com usuário, o login é exigido.
class SmtpLocal {
 public:
  SmtpLocal(const std::filesystem::path& caixa, ModoSmtp modo, const AutoridadeTeste* ca = nullptr,
            const std::string& usuario = "", const std::string& senha = "");
  ~SmtpLocal();
  SmtpLocal(const SmtpLocal&) = delete;
  SmtpLocal& operator=(const SmtpLocal&) = delete;

  int porta() const { return porta_; }
  // As mensagens recebidas (<n>.eml), na ordem de chegada.
  std::vector<std::filesystem::path> mensagens() const;
  // O envelope e o TLS de uma mensagem: {"de", "para", "tls"}.
  nlohmann::json envelope(const std::filesystem::path& eml) const;
  // Uma linha por login tentado: "<mecanismo> ok|recusado tls=True|False".
  std::string logins() const;

 private:
  std::filesystem::path caixa_;
  int pid_ = -1;
  int porta_ = 0;
  void* saida_ = nullptr;  // FILE* do popen
};

// From, To, Subject, Date, Message-ID decodificados, texto, html, anexos [{nome, tipo, arquivo}],
// defeitos que o leitor achou e a lista de cabeçalhos. Os anexos são gravados na pasta dada.
nlohmann::json ler_email(const std::filesystem::path& eml, const std::filesystem::path& pasta);

}  // namespace apoio
