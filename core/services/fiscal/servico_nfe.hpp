// As operações da biblioteca NF-e que o serviço fiscal usa: status do serviço da SEFAZ, envio da
// nota (carregar, assinar, validar, enviar), consulta, cancelamento e o DANFE em PDF. Cada
// operação abre a sua sessão da biblioteca com o arquivo de configuração e a senha do
// certificado e a fecha ao terminar.
//
//   fiscal::nfe::ServicoNfe nfe(ini_config, senha, csc);
//   nlohmann::json r = nfe.emitir(documento.ini, documento.chave);   // situacao, codigo, chave ...
//
// Uma instância por operação; instâncias diferentes podem correr em threads diferentes.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "core/comum/erros.hpp"

namespace quelta::fiscal::nfe {

// Documento recusado pela assinatura ou pela validação, justificativa curta: texto para o usuário.
class NfeError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

class ServicoNfe {
 public:
  // pasta_xml vazia: a PathSalvar de [NFe] (ou de [DFe]) do arquivo de configuração.
  ServicoNfe(std::filesystem::path arquivo_config, std::string senha, std::string csc = "",
             std::filesystem::path pasta_xml = {});

  bool disponivel() const;
  const std::filesystem::path& pasta_xml() const { return pasta_xml_; }

  // Completado pelo disco quando a resposta vem sem código.
  nlohmann::json status_servico();
  std::string versao();
  // chave: a da nota enviada; só o XML de retorno dela completa uma resposta sem código (vazia:
  // nenhum completa).
  nlohmann::json emitir(const std::string& ini, const std::string& chave,
                        int lote = 1, bool imprimir = false, bool sincrono = true);
  nlohmann::json consultar(const std::string& chave);
  // Justificativa aparada com menos de 15 caracteres: NfeError, sem abrir a biblioteca.
  nlohmann::json cancelar(const std::string& chave, const std::string& justificativa, const std::string& cnpj,
                          int lote = 1);
  // Gera o DANFE/DANFCe em PDF na pasta de PDFs da configuração; devolve o que a biblioteca
  // informou da última chamada (o caminho, quando ela diz).
  std::string imprimir_pdf(const std::string& chave_ou_xml);

 private:
  std::filesystem::path config_;
  std::string senha_, csc_;
  std::filesystem::path pasta_xml_;
};

}  // namespace quelta::fiscal::nfe
