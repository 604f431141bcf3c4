// Apoio dos testes: um PostgreSQL de verdade, descartável, numa pasta temporária e numa porta
// livre do loopback, com TLS por uma autoridade de teste feita com openssl na hora.
//
//   static apoio::PostgresTeste pg;           // sobe no construtor, para e apaga no destrutor
//   pg.porta(); pg.raiz_ca();                 // usuário "postgres", senha pg.senha()
//   pg.psql("quelta", "SELECT count(*) FROM produtos");
//
// Como root, o aglomerado roda como "nobody" (o PostgreSQL não aceita rodar como root).
#pragma once

#include <filesystem>
#include <string>

namespace apoio {

class PostgresTeste {
 public:
  PostgresTeste();
  ~PostgresTeste();
  PostgresTeste(const PostgresTeste&) = delete;
  PostgresTeste& operator=(const PostgresTeste&) = delete;

  int porta() const { return porta_; }
  const std::string& senha() const { return senha_; }
  // Certificado da autoridade que assinou o do servidor (para PGSSLROOTCERT).
  std::filesystem::path raiz_ca() const { return pasta_ / "ca.crt"; }
  // Banco novo e vazio no servidor.
  void criar_banco(const std::string& nome);
  // Saída do psql (sem alinhamento, sem cabeçalho) para o comando no banco; falha lança.
  std::string psql(const std::string& banco, const std::string& sql) const;

 private:
  std::filesystem::path pasta_;
  std::string senha_ = "senha-de-teste";
  std::string prefixo_;  // como root: "cd <pasta> && runuser -u nobody -- "
  int porta_ = 0;
};

}  // namespace apoio
