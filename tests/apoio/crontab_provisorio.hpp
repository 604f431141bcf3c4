// Apoio dos testes: o crontab de verdade (/usr/bin/crontab) gravando numa pasta de spool
// provisória em vez da do sistema, para que nenhum teste mexa no crontab de quem roda os testes.
// Cada chamada roda o crontab num espaço de montagem próprio (unshare -m) com a pasta
// provisória montada por cima de /var/spool/cron/crontabs; fora dele nada muda.
//
//   apoio::CrontabProvisorio cron;          // também põe o embrulho à frente no PATH
//   cron.comando();                         // {"/tmp/.../crontab"}: o programa a usar
//   cron.listar();                          // o que o crontab do usuário tem agora
//
// Só para a thread principal dos testes: mexe no PATH do processo (restaurado no destrutor).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apoio/pasta_dados.hpp"

namespace apoio {

class CrontabProvisorio {
 public:
  CrontabProvisorio();
  ~CrontabProvisorio();
  CrontabProvisorio(const CrontabProvisorio&) = delete;
  CrontabProvisorio& operator=(const CrontabProvisorio&) = delete;

  // O embrulho do crontab, como primeiro argumento de um comando.
  std::vector<std::string> comando() const { return {embrulho_.string()}; }
  // "crontab -l" pelo embrulho ("" quando ainda não há crontab).
  std::string listar() const;
  // Instala este texto como o crontab do usuário.
  void instalar(const std::string& texto) const;

 private:
  PastaTemporaria pasta_;
  std::filesystem::path embrulho_;
  std::string path_antigo_;
};

}  // namespace apoio
