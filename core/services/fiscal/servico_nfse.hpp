// As operações da biblioteca NFS-e que o serviço fiscal usa: emitir o RPS, consultar pelo RPS ou
// pelo protocolo, cancelar e o PDF. Cada operação abre a sua sessão da biblioteca com o arquivo
// de configuração e a senha do certificado e a fecha ao terminar.
//
//   fiscal::nfse::ServicoNfse nfse(ini_config, senha);
//   nlohmann::json r = nfse.emitir(rps_ini);      // situacao, numero, codigo_verificacao ...
//
// Uma instância por operação; instâncias diferentes podem correr em threads diferentes.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/comum/erros.hpp"

namespace quelta::fiscal::nfse {

// A biblioteca recusou o RPS ao carregá-lo: texto para o usuário.
class NfseError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

class ServicoNfse {
 public:
  ServicoNfse(std::filesystem::path arquivo_config, std::string senha);

  bool disponivel() const;
  std::string versao();
  nlohmann::json emitir(const std::string& rps_ini, const std::string& lote = "1");
  nlohmann::json consultar_por_rps(const std::string& numero, const std::string& serie, const std::string& tipo = "1",
                                   const std::string& codigo_verificacao = "");
  nlohmann::json consultar_situacao(const std::string& protocolo, const std::string& lote = "");
  nlohmann::json cancelar(const std::string& ini_cancelamento);
  // Devolve o que a biblioteca informou da última chamada (o caminho do PDF, quando ela diz).
  std::string imprimir_pdf(const std::string& chave_ou_xml);

 private:
  std::filesystem::path config_;
  std::string senha_;
};

}  // namespace quelta::fiscal::nfse
